// Times the HTML parser against libxml2's HTML parser (xmllint --html) on the same files,
// each side a process of its own so that its peak memory is its own:
// - read: readFile and the document's deletion, against xmllint --html --noout;
// - read and write: readFile and generateDoc written to /dev/null, against xmllint --html
//   writing its serialisation to /dev/null (a serialisation of its own: times only).
// The pages: a seeded page of 20 MB mixing the ways pages come to the suite (XHTML, a
// report of the XSLT output, a messy hand-made page, forms and scripts), one tag with
// 100,000 attributes, and 100,000 paragraphs each leaving a B and a FONT open. The two
// sides run in interleaved rounds; prints the median, minimum and maximum of each with
// what it does, the ratio ours / xmllint and the peak memories (the largest of the runs).
// The pages stand in a private folder under TMPDIR, removed at the end.
//
// Usage: bench_html_parser [case ...]   (the cases whose name contains one of the words)
//        bench_html_parser --read FILE | --write FILE   (one run of ours, for the timing)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "qor/html/parser.h"

extern char** environ;

namespace {

using bench::seconds;

// ---- Our side, in a process of its own ----------------------------------------------------

volatile long sink;

int runOurs(const char* mode, const char* path)
{
    qor::html::Parser parser{qor::STRING(path)};
    std::unique_ptr<qor::html::Document> document = parser.readFile(false);
    if (std::strcmp(mode, "--write") == 0) {
        const qor::STRING html = document->generateDoc();
        if (std::FILE* out = std::fopen("/dev/null", "wb")) {
            std::fwrite(html.getText(), 1, static_cast<std::size_t>(html.getLength()), out);
            std::fclose(out);
        }
    }
    sink = document->getNumObjects();
    document.reset();
    return 0;
}

// ---- The pages ------------------------------------------------------------------------------

// A pseudo-random sequence that is the same in every run.
struct Sequence {
    unsigned seed = 20240611;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u; }
};

const char* const words[] = {"Angebot", "prüfen", "Lieferschein", "Rechnung", "Müller", "Söhne", "Łódź",
                             "Kaffee",  "für",    "2,50 €",       "straße",   "report", "task",  "open",
                             "late",    "folder", "version",      "checked",  "out",    "the",   "and"};

std::string someWords(Sequence& next, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        out += words[next() % std::size(words)];
    }
    return out;
}

// The pieces of the page, each a few hundred bytes.
void addXhtml(std::string& out, Sequence& next, int n)
{
    out += "<div class=\"section\" id=\"s" + std::to_string(n) + "\" xml:lang=\"de\">\n<h2>" + someWords(next, 3) +
           "</h2>\n<p>" + someWords(next, 12) + "&#160;&amp;&#160;" + someWords(next, 4) + "<br />\n" +
           someWords(next, 10) + " er hat&#8217;s geschafft.</p>\n"
           "<script type=\"text/javascript\"><![CDATA[\nif (shown < 3 && n > 0) { shown += 1; }\n]]></script>\n"
           "<p><img src=\"bilder/b" + std::to_string(n) + ".jpg\" alt=\"" + someWords(next, 2) +
           "\" width=\"120\" height=\"160\" /></p>\n</div>\n";
}

void addReport(std::string& out, Sequence& next, int n)
{
    out += "<TABLE class=\"report\" cellspacing=\"0\">\n<THEAD><TR><TH>Task</TH><TH>Assigned to</TH><TH>Due</TH></TR></THEAD>\n<TBODY>\n";
    for (int row = 0; row < 4; ++row)
        out += "<TR><TD><A href=\"http://localhost:12345/item?id=" + std::to_string(n * 4 + row) +
               "&amp;view=task&amp;from=report\">" + someWords(next, 3) + "</A></TD><TD>" + someWords(next, 2) +
               "</TD><TD>0" + std::to_string(1 + row) + ".02.2024</TD></TR>\n";
    out += "</TBODY>\n</TABLE>\n";
}

void addMessy(std::string& out, Sequence& next, int n)
{
    out += "<Center><FONT face=Arial size=2><B>" + someWords(next, 4) + "</b></font></center>\n"
           "<p>" + someWords(next, 10) + " AT&T &nbsp;&copy; 2003 &mdash; <a href=/cgi-bin/go?a=" + std::to_string(n) +
           "&b=2>" + someWords(next, 2) + "</A>\n<!-- " + someWords(next, 3) + " -->\n"
           "<table border=1 width=100%><tr><td nowrap><font color=red><b>" + someWords(next, 2) +
           "<td>" + someWords(next, 3) + "<tr><td colspan=2><table><tr><td>" + someWords(next, 2) +
           "</table></table>\n<ul><li>" + someWords(next, 3) + "<li>" + someWords(next, 3) + "</ul></I>\n";
}

void addForm(std::string& out, Sequence& next, int n)
{
    out += "<form method=\"get\" action=\"/suche\"><fieldset><legend>" + someWords(next, 2) +
           "</legend>\n<label>Name <input type=\"text\" name=\"q" + std::to_string(n) + "\" value=\"Kaffee &amp; Kuchen\"></label>\n"
           "<input type=\"checkbox\" name=\"c\" checked> <input name=\"plain\">\n"
           "<select name=\"s\"><optgroup label=\"A\"><option value=\"1\">" + someWords(next, 1) +
           "<option selected>" + someWords(next, 1) + "</optgroup></select>\n<textarea name=\"t\" rows=\"3\">" +
           someWords(next, 6) + "</textarea>\n<button type=\"submit\">Suchen</button></fieldset></form>\n"
           "<script>if (a < b && \"</div>\" != s) document.write(\"</scr\" + \"ipt>\");</script>\n"
           "<style>div > p { color: #333; }</style>\n";
}

std::string mixedPage(std::size_t bytes)
{
    Sequence next;
    std::string out = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                      "<title>Bench page</title>\n</head>\n<body>\n";
    out.reserve(bytes + 4096);
    const std::function<void(std::string&, Sequence&, int)> pieces[] = {addXhtml, addReport, addMessy, addForm};
    for (int n = 0; out.size() < bytes; ++n)
        pieces[next() % std::size(pieces)](out, next, n);
    return out + "</body>\n</html>\n";
}

std::string manyAttributes(int count)
{
    std::string out = "<html><body><div";
    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    return out + ">text</div></body></html>\n";
}

std::string unclosedFormatting(int paragraphs)
{
    std::string out = "<html><body>\n";
    for (int i = 0; i < paragraphs; ++i)
        out += "<p><b>bold <font color=red>red " + std::to_string(i) + "\n";
    return out + "</body></html>\n";
}

// ---- Timing ---------------------------------------------------------------------------------

struct Run {
    double seconds = -1; // negative when the program could not run or was killed
    long peakKb = 0;
};

// A program run with its output and messages to /dev/null: its wall time and peak memory.
Run runProgram(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t child = 0;
    int status = 0;
    rusage usage{};
    const double t = seconds([&] {
        if (::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        else
            ::wait4(child, &status, 0, &usage);
    });
    posix_spawn_file_actions_destroy(&actions);
    // xmllint ends with 1 when the page has problems; only a program that did not end
    // on its own failed.
    if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) <= 1) {
        run.seconds = t;
        run.peakKb = usage.ru_maxrss;
    }
    return run;
}

std::string self;

// One side: the program it runs on the page and what that does.
struct Program {
    std::string name;
    std::string does;
    std::vector<std::string> command;
};

// Our program against the peer in interleaved rounds, each run a process of its own:
// the spread of the times and the largest peak memory of each.
void compare(const char* page, const Program& ours, const Program& peer)
{
    std::vector<Run> runs[2];
    const Program* programs[2] = {&ours, &peer};
    std::vector<bench::Side> sides;
    for (int i = 0; i < 2; ++i)
        sides.push_back({programs[i]->name, programs[i]->does, [&runs, &programs, i] {
                             runs[i].push_back(runProgram(programs[i]->command));
                         }});
    const std::vector<bench::Stats> stats = bench::compare(sides);
    long peakKb[2] = {0, 0};
    bool failed[2] = {false, false};
    for (int i = 0; i < 2; ++i)
        for (const Run& run : runs[i]) {
            failed[i] = failed[i] || run.seconds < 0;
            peakKb[i] = std::max(peakKb[i], run.peakKb);
        }
    if (failed[0]) {
        std::fprintf(stderr, "%s: our run failed\n", page);
        std::exit(1);
    }
    bench::printComparison(page, sides, stats);
    if (failed[1])
        std::printf("  %s failed on the page: its figures are of a failed run\n", peer.name.c_str());
    else
        std::printf("  ours / peer: time %.3g, peak memory %.2f (ours %.1f MB, %s %.1f MB)\n",
                    stats[0].median / stats[1].median, double(peakKb[0]) / double(peakKb[1]), peakKb[0] / 1024.0,
                    peer.name.c_str(), peakKb[1] / 1024.0);
    std::fflush(stdout);
}

// The page is made and written by a child process: a program started later would begin
// with the peak memory of this process (Linux carries it over through exec), and this one
// stays small.
void runCase(const std::string& folder, const char* name, const std::function<std::string()>& make)
{
    const std::string path = folder + "/" + name + ".html";
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::ofstream(path, std::ios::binary) << make();
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::ifstream written(path, std::ios::binary | std::ios::ate);
    const double megabytes = static_cast<double>(written.tellg()) / 1048576.0;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", megabytes);
    const std::string label = std::string(name) + " " + size;
    // libxml2 refuses very deep or very large input unless told otherwise.
    compare((label + ", read").c_str(),
            {"ours --read", "a process: the page read into the tree, the tree deleted", {self, "--read", path}},
            {"xmllint --html --noout", "a process: libxml2's HTML parser builds its tree, nothing written",
             {"xmllint", "--html", "--huge", "--noout", path}});
    compare((label + ", read and write").c_str(),
            {"ours --write", "a process: read, generateDoc written to /dev/null", {self, "--write", path}},
            {"xmllint --html", "a process: read, its own serialisation written to /dev/null",
             {"xmllint", "--html", "--huge", path}});
    std::remove(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--read") == 0 || std::strcmp(argv[1], "--write") == 0))
        return runOurs(argv[1], argv[2]);
    self = "/proc/self/exe";
    char resolved[4096];
    const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length > 0)
        self.assign(resolved, static_cast<std::size_t>(length));

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ledra-bench-html-XXXXXX";
    if (!::mkdtemp(pattern.data())) { // made for this user alone
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;

    struct PageCase {
        const char* name;
        std::function<std::string()> make;
    };
    const PageCase cases[] = {
        {"mixed-page", [] { return mixedPage(std::size_t(20) << 20); }},
        {"100000-attributes", [] { return manyAttributes(100000); }},
        {"100000-open-b-font", [] { return unclosedFormatting(100000); }},
    };
    bench::printLoadAverage();
    std::printf("each side a process of its own (start-up included on both sides, xmllint with --huge); "
                "peak memory the largest of the runs; ratio = ours / xmllint\n");
    for (const PageCase& c : cases) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strstr(c.name, argv[i]) != nullptr;
        if (wanted)
            runCase(folder, c.name, c.make);
    }
    ::rmdir(folder.c_str());
    return 0;
}
