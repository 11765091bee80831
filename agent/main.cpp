// skiffrel: the windowless agent. One job per start, for the monitor or the ./run script:
//
//     skiffrel Analyze LIST JOB_ID WINDOW SITE_FILE SITE_MAP RESULTS REPORT_FOLDER|<NULL>
//     skiffrel Compare LIST JOB_ID WINDOW BASELINE_FILE COMPARISON_FILE SUMMARY_PAGE
//     skiffrel GetLogs LIST JOB_ID WINDOW LOG_SOURCE FTP_USER PASSWORD_FILE
//
// JOB_ID and WINDOW are hexadecimal (WINDOW 0: nothing is posted). A site file is a site
// record or a site map. PASSWORD_FILE is a file of mode 0600 holding the scrambled FTP password
// in hexadecimal; it is deleted once read. The exit code is the job's (0, 100 to 107).
#include "agent/agent_app.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> tokens;
    for (int i = 1; i < argc; ++i)
        tokens.emplace_back(argv[i]);
    return run_agent(tokens);
}
