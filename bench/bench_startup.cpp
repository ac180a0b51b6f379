// zeraduvir-bench startup [RUNS] [PROGRAM] [YARDSTICK]: time from exec to the
// first mapped top-level window of the program and of a minimal Qt Widgets
// program (zeraduvir-minimal-window; without YARDSTICK also the same window
// with a line of text), RUNS times each taken in turn, on the X
// display in DISPLAY (bench/compare_startup.sh starts an Xvfb for it). Also
// the shared libraries mapped and the resident memory when the window maps.
// zeraduvir-bench startup-names [RUNS] [COUNT] [PROGRAM]: the same start with
// COUNT dead links in the program's names folder beside an empty one, taken
// in turn.
#include "BenchRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

struct Start {
    double ms = 0;
    double cpuMs = 0;
    int libraries = 0;
    long rssKb = 0;
};

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Distinct shared objects in the process's mappings.
int mappedLibraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string file = line.substr(slash);
        const auto base = file.rfind('/');
        const std::string name = file.substr(base + 1);
        if (name.find(".so") != std::string::npos)
            files.insert(file);
    }
    return int(files.size());
}

// User and system time of all the process's threads so far: on a busy
// machine steadier than the time on the clock.
double cpuMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12)
            ticks += std::atof(field.c_str());
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Waits for the first MapNotify of a window that is not override-redirect
// (menus and tool tips are) below the root window.
bool waitForMap(xcb_connection_t* conn, double deadlineMs)
{
    const int fd = xcb_get_file_descriptor(conn);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            std::free(event);
            if (mapped)
                return true;
        }
        if (xcb_connection_has_error(conn))
            return false;
        const double left = deadlineMs - nowMs();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, int(left) + 1);
    }
}

void endProcess(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool startOnce(const std::string& program, const QString& home, Start* out)
{
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "cannot open the X display in DISPLAY\n");
        xcb_disconnect(conn);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);
    xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr); // the mask is in effect

    const QByteArray homeBytes = QFile::encodeName(home);
    const double started = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        // Settings, work files and the single-instance socket of this bench only.
        setenv("HOME", homeBytes.constData(), 1);
        setenv("XDG_CONFIG_HOME", (homeBytes + "/config").constData(), 1);
        setenv("XDG_CACHE_HOME", (homeBytes + "/cache").constData(), 1);
        setenv("XDG_DATA_HOME", (homeBytes + "/data").constData(), 1);
        setenv("TMPDIR", (homeBytes + "/tmp").constData(), 1);
        setenv("XDG_RUNTIME_DIR", (homeBytes + "/run").constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    const bool mapped = waitForMap(conn, started + 30000);
    out->ms = nowMs() - started;
    if (mapped) {
        out->cpuMs = cpuMs(pid);
        out->libraries = mappedLibraries(pid);
        out->rssKb = residentKb(pid);
    }
    endProcess(pid);
    xcb_disconnect(conn);
    if (!mapped)
        std::fprintf(stderr, "%s mapped no window within 30 s\n", program.c_str());
    return mapped;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int runStartup(const std::vector<std::string>& args)
{
    const int runs = args.size() > 0 ? std::atoi(args[0].c_str()) : 10;
    const QString here = QCoreApplication::applicationDirPath();
    auto beside = [&here](const char* name) { return QFile::encodeName(here + QLatin1Char('/') + QLatin1String(name)).toStdString(); };
    std::vector<std::string> programs = {args.size() > 1 ? args[1] : beside("zeraduvir"),
                                         args.size() > 2 ? args[2] : beside("zeraduvir-minimal-window")};
    std::vector<const char*> labels = {"zeraduvir", "minimal Qt Widgets window"};
    // Without a yardstick of the caller's, the window with a line of text too.
    if (args.size() <= 2 && QFile::exists(QString::fromStdString(beside("zeraduvir-minimal-text-window")))) {
        programs.push_back(beside("zeraduvir-minimal-text-window"));
        labels.push_back("the same with a line of text");
    }
    if (runs < 1) {
        std::fprintf(stderr, "RUNS must be at least 1\n");
        return 2;
    }
    const size_t count = programs.size();
    QTemporaryDir scratch;
    auto homeOf = [&scratch](size_t which) {
        return scratch.path() + QStringLiteral("/start%1").arg(which);
    };
    // Each program runs from a copy of its own: ours keeps its settings and
    // work folder beside the executable.
    std::vector<std::string> copies(count);
    for (size_t which = 0; which < count; ++which) {
        const QString home = homeOf(which);
        for (const char* sub : {"", "/config", "/cache", "/data", "/tmp", "/run"})
            QDir().mkpath(home + QString::fromLatin1(sub));
        QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString from = QFile::decodeName(QByteArray::fromStdString(programs[which]));
        const QString copy = home + QStringLiteral("/") + QFileInfo(from).fileName();
        if (::link(programs[which].c_str(), QFile::encodeName(copy).constData()) != 0 && !QFile::copy(from, copy)) {
            std::fprintf(stderr, "cannot copy %s\n", programs[which].c_str());
            return 1;
        }
        copies[which] = QFile::encodeName(copy).toStdString();
    }
    std::vector<std::vector<double>> times(count), cpu(count);
    std::vector<Start> last(count);
    // One start of each first, not counted: it fills the page cache and, for
    // the program, writes the settings a later start reads.
    for (int run = -1; run < runs; ++run)
        for (size_t which = 0; which < count; ++which) {
            Start s;
            if (!startOnce(copies[which], homeOf(which), &s))
                return 1;
            if (run >= 0) {
                times[which].push_back(s.ms);
                cpu[which].push_back(s.cpuMs);
                last[which] = s;
            }
        }
    for (size_t which = 0; which < count; ++which) {
        const auto [lo, hi] = std::minmax_element(times[which].begin(), times[which].end());
        std::printf("%-29s median %7.1f ms (%.1f to %.1f), CPU %6.1f ms, %3d libraries, %6.1f MB resident "
                    "at the mapped window\n",
                    labels[which], median(times[which]), *lo, *hi, median(cpu[which]), last[which].libraries,
                    double(last[which].rssKb) / 1024.0);
    }
    std::printf("ratio of medians: %.2fx on the clock, %.2fx in CPU time (%d runs each)\n",
                median(times[0]) / median(times[1]), median(cpu[0]) / median(cpu[1]), runs);
    if (count > 2)
        std::printf("to the window with a line of text: %.2fx on the clock, %.2fx in CPU time\n",
                    median(times[0]) / median(times[2]), median(cpu[0]) / median(cpu[2]));
    return 0;
}

// count links to files deleted from a folder that is still there (the ones
// a start removes), as the names folder keeps them for files whose names are
// not UTF-8: one folder per file.
void plantDeadNames(const QString& names, const QString& gone, int count)
{
    QDir(names).removeRecursively();
    QDir().mkpath(gone);
    for (int i = 0; i < count; ++i) {
        const QString folder = names + QStringLiteral("/%1").arg(i, 20, 16, QLatin1Char('0'));
        QDir().mkpath(folder);
        const QByteArray target = QFile::encodeName(gone) + "/photo" + QByteArray::number(i) + ".jpg";
        [[maybe_unused]] const int rc =
            ::symlink(target.constData(), QFile::encodeName(folder + QStringLiteral("/photo.jpg")).constData());
    }
    QFile::setPermissions(names, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int runStartupNames(const std::vector<std::string>& args)
{
    const int runs = args.size() > 0 ? std::atoi(args[0].c_str()) : 10;
    const int count = args.size() > 1 ? std::atoi(args[1].c_str()) : 10000;
    const QString here = QCoreApplication::applicationDirPath();
    const std::string program =
        args.size() > 2 ? args[2] : QFile::encodeName(here + QStringLiteral("/zeraduvir")).toStdString();
    if (runs < 1 || count < 0) {
        std::fprintf(stderr, "RUNS must be at least 1 and COUNT not negative\n");
        return 2;
    }
    QTemporaryDir scratch;
    const QString home = scratch.path() + QStringLiteral("/start");
    for (const char* sub : {"", "/config", "/cache", "/data", "/tmp", "/run"})
        QDir().mkpath(home + QString::fromLatin1(sub));
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString from = QFile::decodeName(QByteArray::fromStdString(program));
    const QString copy = home + QStringLiteral("/") + QFileInfo(from).fileName();
    if (::link(program.c_str(), QFile::encodeName(copy).constData()) != 0 && !QFile::copy(from, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", program.c_str());
        return 1;
    }
    const std::string started = QFile::encodeName(copy).toStdString();
    // The program keeps its names folder beside itself.
    const QString names = home + QStringLiteral("/names");
    std::vector<double> times[2];
    // Taken in turn, empty then full; the first round fills the caches and writes the settings.
    for (int run = -1; run < runs; ++run)
        for (int full = 0; full < 2; ++full) {
            plantDeadNames(names, scratch.path() + QStringLiteral("/photos"), full ? count : 0);
            Start s;
            if (!startOnce(started, home, &s))
                return 1;
            if (run >= 0)
                times[full].push_back(s.ms);
        }
    for (int full = 0; full < 2; ++full) {
        const auto [lo, hi] = std::minmax_element(times[full].begin(), times[full].end());
        std::printf("%-34s median %7.1f ms (%.1f to %.1f) to the mapped window\n",
                    full ? QStringLiteral("%1 dead names").arg(count).toUtf8().constData() : "an empty names folder",
                    median(times[full]), *lo, *hi);
    }
    std::printf("ratio of medians: %.2fx (%d runs each)\n", median(times[1]) / median(times[0]), runs);
    return 0;
}

BenchRegistrar startupNames("startup-names",
                            "startup-names [RUNS] [COUNT] [PROGRAM]   start to the mapped window with COUNT dead links "
                            "in the names folder beside an empty one (needs DISPLAY)",
                            runStartupNames);

BenchRegistrar startup("startup", "startup [RUNS] [PROGRAM] [YARDSTICK]   start to the first mapped window, beside a minimal Qt program (needs DISPLAY)",
                       runStartup);

} // namespace
