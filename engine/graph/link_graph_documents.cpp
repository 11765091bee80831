// link_graph_documents.cpp: the hyperlinks of word-processor documents.
#include "engine/graph/link_graph.h"

// No document reader is available here, so the graph never puts a node into the document
// state and a document yields no links, as where the word processor is missing.
void CLinkGraph::process_word_document(CGraphNode* /*node*/, CParse& /*parser*/) {}
