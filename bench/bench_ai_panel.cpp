// AI panel figures, printed as key=value lines:
//   max_loop_latency_ms         worst lateness of a 5 ms probe timer on the UI thread while a 20 kB Markdown answer
//                               streams in (200 pieces, one every 10 ms) and the same tab's terminal takes a flood
//                               (2 MB/s in 16 KiB pieces), and for 3 s of revealing after that
//   reveal_cpu_pct              UI-thread CPU (% of one core) over 5 s of revealing once the answer has arrived
//   reveal_cpu_pct_long_document the same while the session's document already holds an earlier 20 kB answer, so
//                               every render lays out the whole long document
// The AI server is a local scripted server on its own thread; the window is offscreen unless a platform is set. The
// side panel shows the AI tab, as it does for a user who reads the answer.
#include "bench_start.h"
#include "flood_text.h"
#include "http_test_server.h"
#include "iterm_fixture.h"
#include "service_profile.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "terminal/terminal_emulator.h"
#include "ui/iterm/iterm_ai.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

constexpr int Pieces = 200;
constexpr int PieceGapMs = 10;
constexpr qsizetype FloodPiece = 16 * 1024;
constexpr int FloodGapMs = 8;
constexpr int ProbeMs = 5;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A long answer of the kind the assistant gives: headings, paragraphs, lists, code and a table.
QByteArray markdownAnswer(qsizetype bytes)
{
    QByteArray text;
    for (int section = 1; text.size() < bytes; ++section) {
        text += "## Step " + QByteArray::number(section) + ": check the service\n\n";
        text += "The **service** may fail because its `config` is missing. Run the command below and read the "
                "*last lines* of the journal; a line with `error` names the cause.\n\n";
        text += "- look at `systemctl status nginx`\n- then at the log file\n- restart when fixed\n\n";
        text += "```bash\nsudo journalctl -u nginx --since \"10 min ago\" | tail -n 50\nsudo nginx -t\n```\n\n";
        text += "| code | meaning |\n|---|---|\n| 0 | fine |\n| 1 | failed |\n\n";
        text += "> Keep a copy of the old config before you edit it.\n\n";
    }
    text.truncate(bytes);
    return text;
}

// Runs the event loop as the program does, sleeping while nothing is due. (processEvents with a time limit drops
// WaitForMoreEvents: a loop of those spins a core, and that spinning would be measured as the panel's CPU.)
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Streams the answer from its own thread, one piece every PieceGapMs, so its work is not the client's.
class AnswerServer
{
public:
    explicit AnswerServer(QByteArray answer) : m_answer(std::move(answer))
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_server = new HttpTestServer;
                m_server->setHandler([this](const HttpTestRequest&, HttpTestReply reply) { stream(reply, 0); });
            },
            Qt::BlockingQueuedConnection);
    }
    ~AnswerServer()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    AnswerServer(const AnswerServer&) = delete;
    AnswerServer& operator=(const AnswerServer&) = delete;

    QString url() const { return m_server->url(); }

private:
    void stream(HttpTestReply reply, int piece)
    {
        if (piece == 0)
            reply.begin(200, "text/markdown; charset=utf-8");
        const qsizetype size = (m_answer.size() + Pieces - 1) / Pieces;
        reply.chunk(m_answer.mid(piece * size, size));
        if (piece + 1 == Pieces) {
            reply.end();
            return;
        }
        QTimer::singleShot(PieceGapMs, m_server, [this, reply, piece] { stream(reply, piece + 1); });
    }

    QByteArray m_answer;
    QObject m_context;
    QThread m_thread;
    HttpTestServer* m_server = nullptr;
};

struct Bench
{
    explicit Bench(const QString& serverUrl) : api("OSTREL_API_URL", serverUrl), ai("OSTREL_AI_URL", serverUrl)
    {
        title = tabs.open(QStringLiteral("web"));
        view = tabs.view(title);
        window.resize(1200, 750);
        view->setParent(&window);
        view->resize(window.size());
        window.show();
        view->show();
        while (!map().get(title) || !map().get(title)->aiInfo)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The user watches the answer: the side panel shows the AI tab, so drawing the document is measured too.
        map().update(title, [](TermInfo& info) {
            info.tapIndex = 1;
            return true;
        });
    }
    TermInfoMap& map() { return tabs.state().termInfoMap(); }
    qsizetype queued() { return map().get(title).value_or(TermInfo{}).aiInfo.value_or(QStringList()).size(); }

    ScopedEnv api;
    ScopedEnv ai;
    ItermFixture tabs;
    QString title;
    MyTermView* view = nullptr;
    QWidget window;
};

double revealCpuPercent()
{
    const double cpu = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(5000);
    return 100.0 * (threadCpuSeconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}); // the log is not measured
    const QByteArray answer = markdownAnswer(20'000);
    const QByteArray flood = floodText().left(64 * 1024 * 1024);

    AnswerServer server(answer);
    Bench bench(server.url());
    ItermAI& panel = *bench.view->aiPanel();
    TerminalEmulator& terminal = bench.view->term()->terminal();

    // Streaming with a flood: the probe timer's worst lateness.
    qint64 worstLateNs = 0;
    QElapsedTimer probeClock;
    probeClock.start();
    qint64 lastProbe = probeClock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        worstLateNs = std::max(worstLateNs, now - lastProbe - qint64(ProbeMs) * 1'000'000);
        lastProbe = now;
    });
    qsizetype floodOffset = 0;
    QTimer floodTimer;
    QObject::connect(&floodTimer, &QTimer::timeout, [&] {
        terminal.feed(flood.constData() + floodOffset, size_t(FloodPiece));
        floodOffset = (floodOffset + FloodPiece) % (flood.size() - FloodPiece);
    });

    probe.start(ProbeMs);
    floodTimer.start(FloodGapMs);
    const QString question = QStringLiteral("Why does nginx fail to start?");
    panel.ask(question);
    const qsizetype whole = 4 + question.size() + answer.size();
    QElapsedTimer streaming;
    streaming.start();
    while (bench.queued() + bench.map().get(bench.title)->ai.value_or(QString()).size() < whole &&
           streaming.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    runFor(3000);
    floodTimer.stop();
    probe.stop();
    std::printf("max_loop_latency_ms=%.1f\n", double(worstLateNs) / 1e6);

    std::printf("reveal_cpu_pct=%.2f\n", revealCpuPercent());

    // The same with a long document already there: the previous answer revealed in full.
    TermInfo info = *bench.map().get(bench.title);
    info.ai = QString::fromUtf8(answer) + info.ai.value_or(QString());
    bench.map().put(bench.title, info);
    runFor(1000);
    std::printf("reveal_cpu_pct_long_document=%.2f\n", revealCpuPercent());
    std::fflush(stdout);
    return 0;
}
