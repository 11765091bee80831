// vpx_dump_test.cpp: the site-map dump tool, run as a program on the hand-made fixtures. The
// JSON is read back with Python's own parser, so the checks do not trust the tool's writer.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// These paths go unquoted into shell commands, so they must not contain spaces.
const std::string kTool = SITE_VPX_DUMP;
const std::string kFixtures = std::string(SITE_SOURCE_DIR) + "/tests/fixtures/sitemap/";
// Ends in a blank, so that the next argument can be appended directly.
const std::string kKeys = "--keys " + kFixtures + "current.key " + kFixtures + "older.key ";

// A file that cannot be opened reads as empty, so a check that expects content fails by itself,
// while a comparison of two files needs a separate check of their length.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a folder of its own and two tools: run() starts the dump program, and queries()
// looks into the JSON it wrote.
class VpxDump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the folder is made. TearDown still runs and then finds an
        // empty path, for which remove_all has nothing to do.
        if (std::system("python3 -c 'import json' > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3 is not installed";
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        m_dir = std::filesystem::temp_directory_path() /
                ("vpx_dump_test." + std::to_string(::getpid()) + "." +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs the tool with the arguments; its standard output goes to the file out (in the test's
    // folder), its standard error to err. The exit status.
    int run(const std::string& args, const std::string& out, std::string& err)
    {
        // The two streams go to separate files, so a message on standard error cannot spoil the
        // JSON. stderr.txt is overwritten by each run, which is why its text is handed back at
        // once.
        const std::string command =
            kTool + " " + args + " > " + path(out) + " 2> " + path("stderr.txt");
        const int status = std::system(command.c_str());
        err = read_all(path("stderr.txt"));
        // The status from system() is encoded and has to be unpacked. -1 cannot be mistaken for an
        // exit status; a tool the shell cannot find shows up as 127.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Evaluates Python expressions over the JSON in file, bound to d (and in other, bound to
    // e), and gives each value as JSON text, in one run of Python. The files must be strict
    // UTF-8 and valid JSON. unversioned(x) drops the version.
    std::vector<std::string> queries(const std::string& file, const std::vector<std::string>& exprs,
                                     const std::string& other = "")
    {
        const std::string script = path("query.py");
        {
            // The block closes the script file, so it is complete before Python opens it.
            std::ofstream py(script);
            py << "import hashlib, json, sys\n"
                  "def parsed(p):\n"
                  "    return json.load(open(p, encoding='utf-8', errors='strict'))\n"
                  "def unversioned(x):\n"
                  "    x.pop('version')\n"
                  "    return x\n"
                  "d = parsed(sys.argv[1])\n"
                  "e = parsed(sys.argv[2]) if len(sys.argv) > 2 else None\n";
            // json.dumps without an indent writes no line breaks, so each expression yields
            // exactly one line and line i answers expression i. Sorted keys make the text of an
            // object independent of the order in the dump.
            for (const std::string& expr : exprs)
                py << "print(json.dumps(" << expr << ", sort_keys=True))\n";
        }
        // Python's error output goes to the same file, so a traceback turns up in the failed
        // comparison.
        const std::string command = "python3 " + script + " " + path(file) +
                                    (other.empty() ? "" : " " + path(other)) + " > " +
                                    path("query.txt") + " 2>&1";
        const int status = std::system(command.c_str());
        std::vector<std::string> out;
        std::ifstream in(path("query.txt"));
        // The exit status covers the whole script: one failing expression marks all the lines,
        // even those of expressions that had worked.
        for (std::string line; std::getline(in, line);)
            out.push_back(status == 0 ? line : "python failed: " + line);
        // Brings the list to one value per expression, so callers may index it even when Python
        // printed nothing or a longer traceback.
        out.resize(exprs.size(), "no value");
        return out;
    }
    // Starts Python for a single value; for a table of checks, queries() does it in one start.
    std::string query(const std::string& file, const std::string& expr,
                      const std::string& other = "")
    {
        return queries(file, {expr}, other)[0];
    }

    std::filesystem::path m_dir;
};
} // namespace

TEST_F(VpxDump, PrintsTheSiteAsJsonWithPasswordsAsDigests)
{
    std::string err;
    ASSERT_EQ(run(kKeys + kFixtures + "site_v6.vpx", "dump.json", err), 0) << err;
    // A successful run has to be silent on standard error, warnings included.
    EXPECT_EQ(err, "");
    const std::string raw = read_all(path("dump.json"));
    // "s3cret" is the beginning of the password "s3cret!" whose digest is checked below, so the
    // search finds the whole one as well.
    for (const char* secret : {"ftp-pass", "s3cret", "pa\x01ss"})
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret << " printed in the clear";

    const struct
    {
        const char* expr;
        const char* expected;
    } rows[] = {
        {"sorted(d)", R"(["graph", "settings", "site_manager", "tree", "version"])"},
        {"d['version']", "6"},
        {"[d['settings'][k] for k in ('CheckExternal', 'CheckLinks', 'SlowThreshold', "
         "'StartPage', 'SiteAddress', 'InternetSiteRoot', 'ManagedSiteName')]",
         R"([1, 0, 9, "/index.html", "http://www.example.com/", "http://public.example.com/", )"
         R"("Demo"])"},
        {"d['settings']['statistics'] == list(range(1, 16))", "true"},
        {"d['settings']['aliases'][1]", R"({"alias": "/legacy/", "target": "/"})"},
        {"d['settings']['servers']", R"(["http://mirror.example.com/", "http://*.example.org/*"])"},
        // Digests as Python computes them: the tool's SHA-256 is checked too.
        {"d['settings']['ftp'] == {'server': 'ftp://ftp.example.com/www', 'user': 'deploy', "
         "'password': 'sha256:' + hashlib.sha256(b'ftp-pass').hexdigest()}",
         "true"},
        {"[r['password'] == 'sha256:' + hashlib.sha256(p).hexdigest() for r, p in "
         "zip(d['settings']['realms'], (b's3cret!', b'pa\\x01ss'))]",
         "[true, true]"},
        {"[r['name'] + ':' + r['user'] for r in d['settings']['realms']]",
         R"(["Staff:ann", "Admin:bob"])"},
        {"[d['site_manager'][k] for k in ('access_mode', 'base_url', 'starting_page', "
         "'level_limit', 'current_level')]",
         R"([2, "http://www.example.com/", "http://www.example.com/index.html", 500000, 3])"},
        {"len(d['graph']['nodes'])", "7"},
        {"[n for n in d['graph']['nodes'] if n['path'] == '/index.html'][0]['outbound']",
         R"(["/dir/a.htm", "/dir/b.htm", "/dir/a.htm"])"},
        {"[(n['title'], n['meta'], n['tessals'][0], n['http_status'], n['level'], n['state'])"
         " for n in d['graph']['nodes'] if n['path'] == '/index.html'][0]",
         R"(["Caf\ufffd \u0001 <home>", [["keywords", "maps, sites"], ["description", )"
         R"("A test site"]], {"failures": 0, "flags": 17, "result": 2, "text": "welcome"}, )"
         R"(200, 1, 3])"},
        {"[(n['target'], n['state']) for n in d['graph']['nodes'] if n['path'] == "
         "'/old.htm'][0]",
         R"(["/dir/a.htm", 4])"},
        {"[(n['local_calls'], n['posted'], n['attempts']) for n in d['graph']['nodes'] if "
         "n['path'] == '/dir/b.htm'][0]",
         R"([["/dir/b.htm?q=1"], 1, -1])"},
        {"[sorted(n['inbound']) for n in d['graph']['nodes'] if n['path'] == '/dir/b.htm'][0]",
         R"(["/dir/a.htm", "/index.html"])"},
        {"d['graph']['quorset']",
         R"({"change_counter": 7, "pages": {"http://www.example.com/index.html": )"
         R"({"entries": ["/search.cgi?q=a", "/search.cgi?q=b"], "ignore": 1}}})"},
        {"[n['path'] for n in d['tree']['nodes']]",
         R"(["/", "/dir/", "/dir/a.htm", "/img/", "/img/logo.gif", "/index.html"])"},
        {"d['tree']['nodes'][0]['children']", R"(["/index.html", "/dir/", "/img/"])"},
        {"[(n['size'], n['mtime'], n['ctime'], n['attributes'], n['folder'], n['verdict']) "
         "for n in d['tree']['nodes'] if n['path'] == '/img/logo.gif'][0]",
         R"([99, 1600000000, 1500000000, 32, 0, "EICAR-Test"])"},
        {"[d['tree'][k] for k in ('current_folder', 'total_size', 'file_count')]",
         R"(["/dir/", 2147484981, 3])"},
    };
    std::vector<std::string> exprs;
    for (const auto& row : rows)
        exprs.emplace_back(row.expr);
    // If one expression raises an error, all rows fail, because each value is then marked or
    // missing; the traceback in the messages names the cause.
    const std::vector<std::string> values = queries("dump.json", exprs);
    for (std::size_t i = 0; i < exprs.size(); ++i)
        EXPECT_EQ(values[i], rows[i].expected) << rows[i].expr;
}

// A file this program wrote is saved again to the same bytes; a file of any version saved
// again holds the same site, the version aside: the file size past 2 GB among them, which the
// tree record's unsigned field holds.
TEST_F(VpxDump, SavingWritesWhatWasLoaded)
{
    std::string err;
    // The fixture is not compared with first.vpx, as its bytes may differ from what the program
    // writes. The first save brings the site into the program's own form, and the second has to
    // repeat that byte for byte.
    ASSERT_EQ(
        run("--save " + path("first.vpx") + " " + kKeys + kFixtures + "site_v6.vpx", "a.json", err),
        0)
        << err;
    // Here --save follows --keys, while the call above has them the other way round, so both
    // orders are exercised.
    ASSERT_EQ(run(kKeys + "--save " + path("second.vpx") + " " + path("first.vpx"), "b.json", err),
              0)
        << err;
    const std::string first = read_all(path("first.vpx"));
    // Two missing files would both read as empty and compare equal. More than 8 bytes means there
    // is something beyond the mark and the version number.
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(read_all(path("second.vpx")), first) << "a second save changed the bytes";

    for (const char* name : {"site_v1.vpx", "site_v4.vpx", "site_v5.vpx", "site_v6.vpx"})
    {
        SCOPED_TRACE(name);
        std::string save = kKeys;
        // saved.vpx is written anew in each round, and old.json is the dump of the file as loaded,
        // not as saved.
        save.append("--save ").append(path("saved.vpx")).append(" ").append(kFixtures).append(name);
        ASSERT_EQ(run(save, "old.json", err), 0) << err;
        ASSERT_EQ(run(kKeys + path("saved.vpx"), "new.json", err), 0) << err;
        // Saving writes version 6 whichever version was loaded.
        EXPECT_EQ(query("new.json", "d['version']"), "6");
        // d is the dump from before the save and e the one from after. The version is taken out of
        // both, since for site_v1.vpx it would otherwise differ from 6 and hide whether the rest
        // agrees.
        EXPECT_EQ(query("old.json", "unversioned(d) == unversioned(e)", "new.json"), "true");
    }
}

TEST_F(VpxDump, RefusedFilesExitOneWithTheKindAndTheMessage)
{
    const std::string good = read_all(kFixtures + "site_v6.vpx");
    // Half of a good file starts with a valid header, so the load fails only when the data runs
    // out.
    std::ofstream(path("cut.vpx"), std::ios::binary) << good.substr(0, good.size() / 2);
    // The length 8 is needed because the text holds null bytes; without it the string would end
    // after the 07. A whole good file follows, so the refusal comes from the version number and
    // not from missing data.
    std::ofstream(path("v7.vpx"), std::ios::binary) << std::string("VPXF\x07\0\0\0", 8) << good;
    const struct
    {
        // The message is expected to start with the path as given on the command line, followed
        // directly by says, so the two are joined for the search.
        std::string file;
        const char* says;
    } rows[] = {
        {path("cut.vpx"), ": end of file: "},
        {kFixtures + "refused_tree_cycle_v6.vpx", ": bad data: the tree folder \"/img"},
        {kFixtures + "huge_nodes_v6.vpx", ": end of file: a count of 2147483647"},
        {path("v7.vpx"),
         ": incompatible: The Site Map that was specified for loading is not compatible with "
         "this version of Vorda Plexarium."},
        {path("missing.vpx"), ": file error: "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.file);
        std::string err;
        // Status 1 is for a file that was refused, and 2, checked at the end, for a wrong command
        // line.
        EXPECT_EQ(run(kKeys + row.file, "out.json", err), 1);
        EXPECT_NE(err.find(row.file + row.says), std::string::npos) << err;
        // The tool must not print the part of a site it had read before the error, or a script
        // reading its output could take that for a whole dump.
        EXPECT_EQ(read_all(path("out.json")), "") << "nothing on standard output";
    }
    std::string err;
    // --save lacks both its own file and a site map to load, so the tool must explain its usage
    // and not try to open anything.
    EXPECT_EQ(run("--save", "out.json", err), 2) << "no file named";
    EXPECT_NE(err.find("usage: vpx_dump"), std::string::npos);
}
