/*
 * Drives the client's update check end to end against a real ostrel-server. Each case publishes
 * releases through the server fixture, then builds the program with an UpdateCheck that trusts
 * only the test's release key, and watches the log, the toasts and the overlay dialogs. init
 * starts a fresh server and points TMPDIR at a private folder, so installers download there;
 * cleanup tears everything down again. publish writes a script that leaves a marker, signs it, and
 * then damages the server's copy for the fault cases. The last case swaps in a scripted
 * HttpTestServer to send malformed answers.
 */
#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "http_test_server.h"
#include "log_capture.h"
#include "minisign_signer.h"
#include "platform/os_type.h"
#include "program_fixture.h"
#include "server_fixture.h"
#include "service/update_check.h"
#include "service_profile.h"
#include "store/host_storage.h"
#include "ui/setting/update.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/toast_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Upper bound for every QTRY wait on network, download or dialog activity.
constexpr int waitMs = 30000;

// OlderSigned: the server announces a newer number for a genuine older release (a rollback).
enum class Fault { None, TamperedFile, NoSignature, OtherKey, OlderSigned };

// The program trusting the test's release key; its start-up check runs as it is built.
struct App : ProgramFixture
{
    App(ServiceProfile& profile, const QString& releaseKey)
        : ProgramFixture(profile, [releaseKey](InitialBinding& binding) {
              // The check built for this App is given releaseKey as its only trusted key, whatever
              // the server accepts.
              binding.lazyPut<UpdateCheck>(
                  [releaseKey](InitialBinding& b) { return makeUpdateCheck(b, {releaseKey}); });
          })
    {}

    UpdateCheck& check() { return binding.find<UpdateCheck>(); }
    HostStorage& storage() { return binding.find<HostStorage>(); }
};

// The Update dialog on top, if one is open.
Update* openDialog()
{
    const QList<OverlayService::Entry> entries = OverlayService::overlayEntries();
    // Only the topmost overlay is searched, so an Update dialog lying under another overlay is not
    // found.
    return entries.isEmpty() ? nullptr : entries.last()->findChild<Update*>();
}

} // namespace

class TestUpdateCheck final : public QObject
{
    Q_OBJECT

private:
    // m_release signs genuine releases. m_stranger signs the OtherKey fault: the server accepts
    // that key, but the client does not.
    MinisignSigner m_release;
    MinisignSigner m_stranger;
    // Fresh for every case: the server with its releases, the publisher's folder, the downloads folder.
    std::unique_ptr<OstrelServerFixture> m_server;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<QTemporaryDir> m_downloads;
    std::unique_ptr<ScopedEnv> m_tmpdir;
    std::unique_ptr<ServiceProfile> m_profile;

    QString marker(int version) const { return m_work->filePath(QStringLiteral("ran-%1").arg(version)); }
    static QString installerName(int version) { return QStringLiteral("ostrel-setup-%1.sh").arg(version); }
    // QDir::tempPath follows TMPDIR on Unix, and init points TMPDIR at m_downloads, so this is
    // where the client saves an installer.
    QString downloaded(int version) const { return QDir(QDir::tempPath()).filePath(installerName(version)); }

    // Publishes a release through the server's admin command: a script that leaves a marker when it runs, signed
    // with minisign, then damaged as the fault says.
    void publish(int version, Fault fault = Fault::None)
    {
        const QString file = m_work->filePath(installerName(version));
        QFile script(file);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script only touches marker(version), so the marker file existing proves the
        // downloaded installer was actually run.
        script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker(version)) + "'\n");
        script.close();
        const MinisignSigner& signer = fault == Fault::OtherKey ? m_stranger : m_release;
        // An empty error string means success, both from signing here and from the server's admin
        // command below.
        QCOMPARE(signer.signRelease(file, version), QString());
        QCOMPARE(m_server->addRelease(int(getOSType()), version, file, file + QStringLiteral(".minisig"),
                                      QStringLiteral("修复了若干问题 %1").arg(version)),
                 QString());
        // The server takes only a signature that names this release, so an older one is put in its place afterwards.
        const QString served = QDir(m_server->dataDir()).filePath(QStringLiteral("releases/") + installerName(version));
        if (fault == Fault::OlderSigned) {
            // Re-signing the served file keeps a valid release-key signature, but one that names
            // ownVersion instead of the announced number.
            QCOMPARE(signer.signRelease(served, UpdateCheck::ownVersion), QString());
        } else if (fault == Fault::TamperedFile) {
            // Appending one byte after signing makes the served content disagree with its
            // signature.
            QFile copy(served);
            QVERIFY(copy.open(QIODevice::Append));
            copy.write("\n");
        } else if (fault == Fault::NoSignature) {
            // Without the .minisig beside it, the client has no signature to check.
            QVERIFY(QFile::remove(served + QStringLiteral(".minisig")));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Any signer reporting an error, or a missing server binary, skips the whole suite instead
        // of failing each case.
        for (const MinisignSigner* signer : {&m_release, &m_stranger}) {
            if (!signer->error().isEmpty())
                QSKIP(qPrintable(signer->error()));
        }
        if (OstrelServerFixture::binary().isEmpty())
            QSKIP("ostrel-server was not built");
    }

    void init()
    {
        m_server = std::make_unique<OstrelServerFixture>();
        // The server takes both keys' releases; the client trusts only the release key.
        m_server->setEnvironment(QStringLiteral("OSTREL_RELEASE_PUBLIC_KEYS"),
                                 m_release.publicKey() + QLatin1Char(',') + m_stranger.publicKey());
        const QString error = m_server->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_work = std::make_unique<QTemporaryDir>();
        m_downloads = std::make_unique<QTemporaryDir>();
        // ScopedEnv keeps TMPDIR on m_downloads until cleanup resets it.
        m_tmpdir = std::make_unique<ScopedEnv>("TMPDIR", m_downloads->path());
        // Both of the profile's addresses point at the real server started above.
        m_profile = std::make_unique<ServiceProfile>(m_server->baseUrl(), m_server->baseUrl());
    }

    void cleanup()
    {
        // Undoes init from the profile backwards, so the server is the last thing to go.
        m_profile.reset();
        m_tmpdir.reset();
        m_downloads.reset();
        m_work.reset();
        m_server.reset();
    }

    void upToDateOnlyToastsWhenAsked_data()
    {
        QTest::addColumn<int>("published"); // 0: no release at all
        QTest::newRow("no release") << 0;
        QTest::newRow("same version") << 3;
    }

    void upToDateOnlyToastsWhenAsked()
    {
        QFETCH(int, published);
        // Row 0 publishes nothing, so the server has no release at all.
        if (published)
            publish(published);
        LogCapture log;
        App app(*m_profile, m_release.publicKey());
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        // The start-up check (not user-started) shows nothing.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("GET请求完成")), waitMs);
        QCOMPARE(toasts.size(), 0);
        // true marks the check as user-started, and only this makes the up-to-date toast appear.
        app.check().checkUpdate(true);
        QTRY_COMPARE_WITH_TIMEOUT(toasts.size(), 1, waitMs);
        // Both the first and the second signal argument carry the same up-to-date text.
        QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("当前已是最新版本"));
        QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("当前已是最新版本"));
        QVERIFY(OverlayService::overlayEntries().isEmpty());
        // The log never reaches the update-needed line, so no download was started.
        QVERIFY(!log.mentions(QStringLiteral("需要更新")));
    }

    void newerVersionIsDownloadedOfferedAndInstalled()
    {
        publish(4);
        LogCapture log;
        App app(*m_profile, m_release.publicKey());
        // The start-up check alone, with no user action, downloads version 4 and opens the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(), waitMs);
        Update* dialog = openDialog();
        QCOMPARE(dialog->notes(), QStringLiteral("修复了若干问题 4"));
        // The server's link is relative to the API address the client asked.
        QVERIFY(log.mentions(QStringLiteral("需要更新，下载地址为:/releases/")));
        QVERIFY(log.contains(QStringLiteral("下载进度: 100%")));
        QVERIFY(log.contains(QStringLiteral("下载成功: 文件保存在 ") + downloaded(4)));
        // The signature is saved beside the installer, so it is there when Install is clicked.
        QVERIFY(QFileInfo::exists(downloaded(4) + QStringLiteral(".minisig")));
        // The overlay carries no close button, so these tests leave the dialog through its own
        // buttons.
        QVERIFY(!OverlayService::overlayEntries().last()->closeButton());

        QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
        // The marker shows that the downloaded script was executed.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker(4)), waitMs);
        QVERIFY(log.contains(QStringLiteral("External app started")));
        // The dialog and the client stay open.
        QCOMPARE(openDialog(), dialog);
        QVERIFY(app.root->isVisible());

        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(OverlayService::overlayEntries().isEmpty());
        // Cancel closes the dialog but leaves the skipped version at -1, unlike skip in the next
        // case.
        QCOMPARE(app.storage().getSkipAppVersion(), -1);
    }

    void skippedVersionStaysQuietUntilANewerOne()
    {
        publish(4);
        {
            App app(*m_profile, m_release.publicKey());
            QTRY_VERIFY_WITH_TIMEOUT(openDialog(), waitMs);
            QTest::mouseClick(openDialog()->skipButton(), Qt::LeftButton);
            QTRY_VERIFY(OverlayService::overlayEntries().isEmpty());
            // Skip records version 4 in HostStorage.
            QCOMPARE(app.storage().getSkipAppVersion(), 4);
        }
        // Removing the installer lets the second run show whether anything downloads version 4
        // again.
        QVERIFY(QFile::remove(downloaded(4)));
        // The next App runs on the restarted profile, which must still hold the skip of 4.
        m_profile->restart();
        {
            LogCapture log;
            App app(*m_profile, m_release.publicKey());
            QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("GET请求完成")), waitMs);
            app.check().checkUpdate(true);
            // Two completed GETs are the start-up check and the user-started one, so both have
            // answered before the checks below.
            QTRY_COMPARE_WITH_TIMEOUT(log.lines().count(QStringLiteral("GET请求完成")), 2, waitMs);
            // Even a user-started check shows no toast while the newest release is the skipped
            // one.
            QCOMPARE(toasts.size(), 0);
            QVERIFY(OverlayService::overlayEntries().isEmpty());
            QVERIFY(!QFileInfo::exists(downloaded(4)));
            QVERIFY(!log.mentions(QStringLiteral("下载进度")) && !log.mentions(QStringLiteral("下载成功")));

            // A release newer than the skipped one is offered again.
            publish(5);
            app.check().checkUpdate(true);
            QTRY_VERIFY_WITH_TIMEOUT(openDialog(), waitMs);
            QCOMPARE(openDialog()->notes(), QStringLiteral("修复了若干问题 5"));
        }
    }

    void unverifiedInstallerIsRefusedAndRemoved_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("tampered file") << Fault::TamperedFile << QStringLiteral("does not match");
        QTest::newRow("missing signature") << Fault::NoSignature << QStringLiteral("no signature file");
        QTest::newRow("another key") << Fault::OtherKey << QStringLiteral("unknown key");
        QTest::newRow("older release announced as newer") << Fault::OlderSigned
                                                           << QStringLiteral("not newer than the installed");
    }

    void unverifiedInstallerIsRefusedAndRemoved()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);
        publish(4, fault);
        LogCapture log;
        App app(*m_profile, m_release.publicKey());
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(), waitMs);
        // A faulty release is still downloaded and offered; it is refused only once Install is
        // clicked.
        QVERIFY(QFileInfo::exists(downloaded(4)));
        QTest::mouseClick(openDialog()->installButton(), Qt::LeftButton);
        // The test waits for any error first, then demands the row's reason, and prints the whole
        // log when that reason is absent.
        QTRY_VERIFY_WITH_TIMEOUT(log.mentions(QStringLiteral("Error: ")), waitMs);
        QVERIFY2(log.mentions(reason), qPrintable(log.lines().join('\n')));
        // A refused installer and its signature are both deleted from the downloads folder.
        QVERIFY(!QFileInfo::exists(downloaded(4)));
        QVERIFY(!QFileInfo::exists(downloaded(4) + QStringLiteral(".minisig")));
        QVERIFY(!log.contains(QStringLiteral("External app started")));
        QVERIFY(!QFileInfo::exists(marker(4)));
        // The dialog stays open after the refusal.
        QVERIFY(openDialog());
    }

    // Answers our own server would never give, from a scripted one.
    void malformedAnswersOfferNothing_data()
    {
        QTest::addColumn<QJsonObject>("release");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("downloads");
        // A path starting with '/' is turned into a full address on the scripted server by the
        // handler below.
        const QString url = QStringLiteral("/files/ostrel-setup-4.sh");
        // The first four rows fail on a field's type or absence, log the GET error and download
        // nothing. The last two download the installer but offer nothing.
        QTest::newRow("version as text") << QJsonObject{{"versNum", "4"}, {"downUrl", url}} << "GET错误: " << false;
        QTest::newRow("fractional version") << QJsonObject{{"versNum", 4.5}, {"downUrl", url}} << "GET错误: " << false;
        QTest::newRow("no version") << QJsonObject{{"downUrl", url}} << "GET错误: " << false;
        QTest::newRow("address not a text") << QJsonObject{{"versNum", 4}, {"downUrl", 7}} << "GET错误: " << false;
        QTest::newRow("no notes") << QJsonObject{{"versNum", 4}, {"downUrl", url}, {"createAt", "2026-01-01"}}
                                  << "nothing is offered" << true;
        QTest::newRow("time not a text") << QJsonObject{{"versNum", 4},
                                                        {"downUrl", url},
                                                        {"note", "n"},
                                                        {"createAt", 1}}
                                         << "nothing is offered" << true;
    }

    void malformedAnswersOfferNothing()
    {
        QFETCH(QJsonObject, release);
        QFETCH(QString, logged);
        QFETCH(bool, downloads);
        HttpTestServer api;
        api.setHandler([&api, release](const HttpTestRequest& request, HttpTestReply reply) {
            if (request.path.startsWith("/versions/")) {
                QJsonObject answer{{"success", true}, {"data", release}};
                // Only a text downUrl starting with '/' is rewritten; for example,
                // /files/ostrel-setup-4.sh becomes that path on api.url(). The numeric downUrl 7
                // reads as an empty QString, so it is sent as it is.
                if (answer.value("data").toObject().value("downUrl").toString().startsWith('/')) {
                    QJsonObject data = release;
                    data["downUrl"] = api.url(release.value("downUrl").toString());
                    answer["data"] = data;
                }
                return reply.send(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
            }
            if (request.path == "/files/ostrel-setup-4.sh")
                return reply.send(200, "#!/bin/sh\n", "application/octet-stream");
            reply.send(404, "{}");
        });
        // The old profile is destroyed before the one for the scripted server is built, and
        // cleanup later resets this one.
        m_profile.reset();
        m_profile = std::make_unique<ServiceProfile>(api.url(), api.url());
        LogCapture log;
        App app(*m_profile, m_release.publicKey());
        // First the row's expected text, then the end of the GET, so the state below is checked
        // only after the check has finished.
        QTRY_VERIFY_WITH_TIMEOUT(log.mentions(logged), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("GET请求完成")), waitMs);
        QVERIFY(OverlayService::overlayEntries().isEmpty());
        // downloads is true only for the two rows that get as far as the download step.
        QCOMPARE(QFileInfo::exists(downloaded(4)), downloads);
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
