/*
 * Runs the project's release script end to end. initTestCase builds a tiny real .deb of version
 * 1.0.4 and puts a recording xdg-open first on PATH. Each row then has the script sign and publish
 * that package into a fresh server's data folder, starts the server, and lets an application built
 * by ProgramFixture check for updates with the signer's public key. The test waits for the update
 * dialog, checks its notes and the download log, and clicks install. The signed row expects the
 * handler to get the downloaded file. The row that appends a byte after signing expects a mismatch
 * error and no files left.
 */
#include "app/initial_binding.h"
#include "fixture_path.h"
#include "log_capture.h"
#include "minisign_signer.h"
#include "program_fixture.h"
#include "server_fixture.h"
#include "service/update_check.h"
#include "service_profile.h"
#include "ui/setting/update.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// What scripts/release publishes reaches a client of an older version through a real ostrel-server: the update is
// offered, downloaded, verified against the release key and handed, being a .deb, to the desktop's handler
// (xdg-open, here a stand-in on PATH that records what it was given). Building real packages takes minutes, so the
// script publishes a small real .deb made here (--packages); scripts/check-fresh builds and installs the real ones.

namespace {

// Upper bound for each wait on the application: the dialog, the handler and the log lines.
constexpr int waitMs = 30000;
// Must agree with the Version in the control file and with the version in the package's file name.
const QString version = QStringLiteral("1.0.4");
const QString packageName = QStringLiteral("ostrel_1.0.4_amd64.deb");

// Returns an empty string on success, so callers compare with QString(). On failure, the program
// name and its merged output explain what went wrong.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A default QProcessEnvironment is empty, and in that case the child inherits this process's
    // environment.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Closing stdin at once means a program that reads it sees end of input instead of waiting.
    process.closeWriteChannel();
    // Failure covers the 60 s timeout, a crash and any non-zero exit.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

QString writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    // A short write counts as failure, just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QStringLiteral("cannot write ") + path;
    file.close();
    // Permissions are set only when some flag was passed.
    if (permissions && !file.setPermissions(permissions))
        return QStringLiteral("cannot make executable ") + path;
    return {};
}

Update* openDialog()
{
    // Searches the last overlay entry for an Update dialog; returns null while no overlay is
    // listed.
    const QList<OverlayService::Entry> entries = OverlayService::overlayEntries();
    return entries.isEmpty() ? nullptr : entries.last()->findChild<Update*>();
}

} // namespace

class TestReleaseScript final : public QObject
{
    Q_OBJECT

private:
    MinisignSigner m_release;
    QTemporaryDir m_work;

    QString packages() const { return m_work.filePath(QStringLiteral("packages")); }
    QString handled() const { return m_work.filePath(QStringLiteral("handled")); }

private Q_SLOTS:
    void initTestCase()
    {
        // A non-empty error means the signer cannot sign here, so the whole test is skipped.
        if (!m_release.error().isEmpty())
            QSKIP(qPrintable(m_release.error()));
        if (OstrelServerFixture::binary().isEmpty())
            QSKIP("ostrel-server was not built");
        // A real package of the next version, as small as dpkg-deb makes one.
        const QString tree = m_work.filePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/DEBIAN")) && QDir().mkpath(packages()));
        QCOMPARE(writeFile(tree + QStringLiteral("/DEBIAN/control"),
                           "Package: ostrel\nVersion: 1.0.4\nArchitecture: amd64\nMaintainer: Ostrel <a@example.org>\n"
                           "Description: release test\n"),
                 QString());
        // --root-owner-group makes the files in the package owned by root, whatever user builds
        // it.
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("--build"), tree,
                                                  QDir(packages()).filePath(packageName)}),
                 QString());
        // The desktop's handler for the package's kind of file: records the file it was asked to open.
        const QString bin = m_work.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        // The script writes its first argument with printf '%s', so the file holds the path
        // without a newline and compares directly.
        QCOMPARE(writeFile(bin + QStringLiteral("/xdg-open"),
                           "#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(handled()) + "'\n",
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
                 QString());
        // Prepended so this xdg-open is found before any installed one; programs started
        // afterwards inherit the changed PATH.
        qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    }

    void publishedReleaseIsVerifiedAndHandedToTheDesktop_data()
    {
        QTest::addColumn<bool>("changedAfterSigning");
        QTest::newRow("as signed") << false;
        QTest::newRow("changed after signing") << true;
    }

    void publishedReleaseIsVerifiedAndHandedToTheDesktop()
    {
        QFETCH(bool, changedAfterSigning);
        // A file left by the previous row would make the handler look as if it had been called.
        QFile::remove(handled());
        OstrelServerFixture server;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The script finds the server program through this variable.
        environment.insert(QStringLiteral("OSTREL_SERVER_PROGRAM"), OstrelServerFixture::binary());
        QCOMPARE(run(QDir::cleanPath(fixturePath(QStringLiteral("../../scripts/release"))),
                     {version, QStringLiteral("--key"), m_release.secretKeyFile(), QStringLiteral("--server"),
                      server.dataDir(), QStringLiteral("--packages"), packages(), QStringLiteral("--notes"),
                      QStringLiteral("Faster start")},
                     environment),
                 QString());
        const QString served = QDir(server.dataDir()).filePath(QStringLiteral("releases/") + packageName);
        // The script publishes the package and its .minisig under releases/ in the server's data
        // folder.
        QVERIFY(QFileInfo::exists(served) && QFileInfo::exists(served + QStringLiteral(".minisig")));
        if (changedAfterSigning) {
            QFile file(served);
            // Appending one byte after signing leaves the signature file untouched but no longer
            // matching the package.
            QVERIFY(file.open(QIODevice::Append));
            file.write("x");
        }
        const QString startError = server.start();
        QVERIFY2(startError.isEmpty(), qPrintable(startError));

        QTemporaryDir downloads;
        // The test expects the downloaded package under this TMPDIR.
        ScopedEnv tmpdir("TMPDIR", downloads.path());
        ServiceProfile profile(server.baseUrl(), server.baseUrl());
        LogCapture log;
        const QString releaseKey = m_release.publicKey();
        ProgramFixture app(profile, [releaseKey](InitialBinding& binding) {
            // UpdateCheck is bound with the release public key as the only key in its list.
            binding.lazyPut<UpdateCheck>([releaseKey](InitialBinding& b) { return makeUpdateCheck(b, {releaseKey}); });
        });
        // This build is older (3): the release script's version 1.0.4 is offered as number 4.
        QVERIFY2(UpdateCheck::ownVersion < 4, "the release must be newer than this build");
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(), waitMs);
        QCOMPARE(openDialog()->notes(), QStringLiteral("Faster start"));
        const QString downloaded = QDir(downloads.path()).filePath(packageName);
        // The download log line naming the path is required in both rows, before install is
        // clicked.
        QVERIFY(log.contains(QStringLiteral("下载成功: 文件保存在 ") + downloaded));

        QTest::mouseClick(openDialog()->installButton(), Qt::LeftButton);
        if (!changedAfterSigning) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(handled()), waitMs);
            QFile handledName(handled());
            QVERIFY(handledName.open(QIODevice::ReadOnly));
            // The handler was given the downloaded path, not the published one.
            QCOMPARE(QString::fromLocal8Bit(handledName.readAll()), downloaded);
            QFile original(QDir(packages()).filePath(packageName));
            QFile received(downloaded);
            QVERIFY(original.open(QIODevice::ReadOnly) && received.open(QIODevice::ReadOnly));
            // The received bytes equal the package built in initTestCase.
            QCOMPARE(received.readAll(), original.readAll());
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("External app started")), waitMs);
        } else {
            // The altered package must be rejected with a mismatch error after install is clicked.
            QTRY_VERIFY_WITH_TIMEOUT(log.mentions(QStringLiteral("Error: ")), waitMs);
            QVERIFY2(log.mentions(QStringLiteral("does not match")), qPrintable(log.lines().join('\n')));
            // The package and its signature must both be gone, and the handler must never have
            // run.
            QVERIFY(!QFileInfo::exists(downloaded));
            QVERIFY(!QFileInfo::exists(downloaded + QStringLiteral(".minisig")));
            QVERIFY(!QFileInfo::exists(handled()));
        }
    }
};

// QTEST_MAIN gives a full widget application, since the test clicks the update dialog's button.
QTEST_MAIN(TestReleaseScript)
#include "test_release_script.moc"
