/*
 * Checks that an installer only counts as verified when it is signed with minisign by a key the
 * build trusts, and when it names itself and a release newer than the installed one. It also
 * checks that startExternalApp runs only such a file. prepare writes a small shell script and then
 * makes the signature, or the damage, that a Fault describes, using two trusted signers and one
 * stranger. Each case asks installerSignatureProblem, which gives nothing for an accepted file and
 * a reason otherwise, and matches part of that reason. Signer failures land in m_setupError, which
 * is checked before the verifier is judged.
 */
#include "file_bytes.h"
#include "log_capture.h"
#include "minisign_signer.h"
#include "platform/external_app.h"
#include "platform/installer_signature.h"
#include "signing/minisign.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Fault {
    None,
    SecondKey,        // signed by the second of two trusted keys, as while a key is rotated
    TamperedFile,     // one byte changed after signing
    OtherKey,         // a key the build does not trust
    NoSignature,      // no .minisig beside the file
    OtherFile,        // a valid signature of another release, renamed to fit
    AlteredComment,   // trusted comment edited after signing
    CommentNamesNone, // a trusted comment that names no file
    Legacy,           // minisign's old unhashed form
    NoVersion,        // minisign's own trusted comment: it names the file but no release number
    NotNewer,         // a genuine signature of the installed release, offered as an update
    Garbage,          // not a signature file at all
    NoKeys,           // a build without update keys
};

// A small "installer": a script that leaves a marker file behind when it runs.
QByteArray installerScript(const QString& marker)
{
    // The script touches a marker file, so a test can tell afterwards whether it ran.
    // QFile::encodeName turns the marker path into local 8-bit bytes for the shell.
    return "#!/bin/sh\necho installer ran\ntouch '" + QFile::encodeName(marker) + "'\n";
}

// The release this build is; a release is signed one above it.
constexpr qint64 installed = 300;

} // namespace

class TestInstallerSignature final : public QObject
{
    Q_OBJECT

private:
    // m_release and m_next make up the trusted pair. m_stranger's key is never among the keys
    // given to the verifier.
    MinisignSigner m_release;
    MinisignSigner m_next;
    MinisignSigner m_stranger;

    // Writes <path> and its signature as the fault says; returns the keys the build trusts. A failing signer
    // leaves its complaint in m_setupError.
    QStringList prepare(Fault fault, const QString& path)
    {
        // A write that fails is recorded like a signer failure, so the test stops before judging
        // the verifier.
        auto write = [this](const QString& file, const QByteArray& bytes) {
            if (!writeFile(file, bytes))
                m_setupError = QStringLiteral("cannot write ") + file;
        };
        write(path, installerScript(path + QStringLiteral(".ran")));
        const QString signature = path + QStringLiteral(".minisig");
        // Both trusted keys are always offered, so SecondKey shows that any listed key may have
        // made the signature.
        const QStringList keys{m_release.publicKey(), m_next.publicKey()};
        switch (fault) {
        case Fault::SecondKey:
            m_setupError = m_next.signRelease(path, installed + 1);
            break;
        case Fault::OtherKey:
            m_setupError = m_stranger.signRelease(path, installed + 1);
            break;
        case Fault::OtherFile: {
            // A copy is signed under another name and its signature is written as path's .minisig,
            // so a valid signature names the wrong file.
            const QString older = QFileInfo(path).dir().filePath(QStringLiteral("ostrel-old.sh"));
            QFile::copy(path, older);
            m_setupError = m_release.signRelease(older, installed + 1, signature);
            break;
        }
        case Fault::CommentNamesNone:
            // A trusted comment with text but no file name in it.
            m_setupError = m_release.sign(path, QStringLiteral("release 4"));
            break;
        case Fault::Legacy:
            m_setupError = m_release.sign(path, {}, true);
            break;
        case Fault::NoVersion:
            // The signer's default comment names the file but carries no release number.
            m_setupError = m_release.sign(path);
            break;
        case Fault::NotNewer:
            // Signed for the installed release itself, which must be refused as not newer.
            m_setupError = m_release.signRelease(path, installed);
            break;
        case Fault::Garbage:
            write(signature, "untrusted comment: x\nnot base64 at all\ntrusted comment: y\nzz\n");
            break;
        case Fault::NoSignature:
            break;
        case Fault::None:
        case Fault::TamperedFile:
        case Fault::AlteredComment:
        case Fault::NoKeys:
            m_setupError = m_release.signRelease(path, installed + 1);
            break;
        }
        if (fault == Fault::TamperedFile) {
            QByteArray bytes = readFile(path);
            // Flips the lowest bit of the byte before the final newline. The script ends with the
            // closing quote, 0x27, which becomes 0x26, so one byte differs from what was signed.
            bytes[bytes.size() - 2] = char(bytes[bytes.size() - 2] ^ 0x01);
            write(path, bytes);
        } else if (fault == Fault::AlteredComment) {
            QByteArray text = readFile(signature);
            // Adds an "x" to the trusted comment after signing, so the signed comment no longer
            // matches.
            text.replace("trusted comment: ", "trusted comment: x");
            write(signature, text);
        }
        // For NoKeys the file is correctly signed, but the build offers no key to check it with.
        return fault == Fault::NoKeys ? QStringList() : keys;
    }

    QString m_setupError;

private Q_SLOTS:
    void initTestCase()
    {
        // If any signer failed to set itself up, the whole test is skipped with its reason.
        for (const MinisignSigner* signer : {&m_release, &m_next, &m_stranger}) {
            if (!signer->error().isEmpty())
                QSKIP(qPrintable(signer->error()));
        }
    }

    void verifies_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("problem"); // empty: the file is accepted
        QTest::newRow("signed") << Fault::None << QString();
        QTest::newRow("second trusted key") << Fault::SecondKey << QString();
        QTest::newRow("tampered file") << Fault::TamperedFile << QStringLiteral("does not match");
        QTest::newRow("other key") << Fault::OtherKey << QStringLiteral("unknown key");
        QTest::newRow("no signature") << Fault::NoSignature << QStringLiteral("no signature file");
        QTest::newRow("signature of another file") << Fault::OtherFile << QStringLiteral("made for ostrel-old.sh");
        QTest::newRow("altered trusted comment") << Fault::AlteredComment << QStringLiteral("altered");
        QTest::newRow("comment names no file") << Fault::CommentNamesNone << QStringLiteral("no named file");
        QTest::newRow("legacy form") << Fault::Legacy << QStringLiteral("legacy");
        QTest::newRow("no release number") << Fault::NoVersion << QStringLiteral("names no release number");
        QTest::newRow("installed release again") << Fault::NotNewer << QStringLiteral("not newer than the installed");
        QTest::newRow("not a signature") << Fault::Garbage << QStringLiteral("malformed");
        QTest::newRow("build without keys") << Fault::NoKeys << QStringLiteral("no update signing key");
    }

    void verifies()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ostrel-setup.sh"));
        const QStringList keys = prepare(fault, path);
        QCOMPARE(m_setupError, QString());
        // installed is passed as the running release, so only a signature for installed + 1 or
        // higher counts as newer.
        const std::optional<QString> found = installerSignatureProblem(path, keys, installed);
        if (problem.isEmpty())
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        else
            QVERIFY2(found && found->contains(problem), qPrintable(found.value_or(QStringLiteral("(accepted)"))));
    }

    void parsesKeysStrictly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("base64 line") << m_release.publicKey() << true;
        // The whole .pub file form is accepted: the untrusted comment line is passed over and the
        // key line is read.
        QTest::newRow("whole .pub file") << QStringLiteral("untrusted comment: minisign public key X\n") +
                                                m_release.publicKey() + '\n'
                                         << true;
        QTest::newRow("empty") << QString() << false;
        // A key cut to its first 20 characters must be refused, not padded or accepted in part.
        QTest::newRow("cut short") << m_release.publicKey().left(20) << false;
        QTest::newRow("not base64") << QStringLiteral("RWQ*notbase64*") << false;
    }

    void parsesKeysStrictly()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(std::holds_alternative<MinisignPublicKey>(parseMinisignPublicKey(text)), valid);
    }

    void unusableBuildKeyIsReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ostrel-setup.sh"));
        prepare(Fault::None, path);
        QCOMPARE(m_setupError, QString());
        // A broken key in the list is reported as unusable, even though the key after it would
        // verify the file.
        const std::optional<QString> found =
            installerSignatureProblem(path, {QStringLiteral("RWQbroken"), m_release.publicKey()}, installed);
        QVERIFY(found && found->contains(QStringLiteral("unusable")));
    }

    void startsOnlyAVerifiedInstaller_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("signed") << Fault::None;
        QTest::newRow("tampered file") << Fault::TamperedFile;
        QTest::newRow("other key") << Fault::OtherKey;
        QTest::newRow("no signature") << Fault::NoSignature;
        QTest::newRow("installed release again") << Fault::NotNewer;
    }

    void startsOnlyAVerifiedInstaller()
    {
        QFETCH(Fault, fault);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ostrel-setup.sh"));
        const QStringList keys = prepare(fault, path);
        QCOMPARE(m_setupError, QString());
        LogCapture log;
        std::optional<bool> started;
        // The callback gets whether the installer was started, and is awaited below for up to 30
        // seconds.
        startExternalApp(path, keys, installed, this, [&started](bool ok) { started = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(started.has_value(), 30000);
        const QString marker = path + QStringLiteral(".ran");
        if (fault == Fault::None) {
            QVERIFY(*started);
            QVERIFY(log.contains(QStringLiteral("External app started")));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 30000);
            // The verified installer is marked executable before it is started.
            QVERIFY(QFileInfo(path).isExecutable());
            return;
        }
        // For each faulty file: it is refused, an error is logged, and the installer, its
        // signature and the marker are all gone, so nothing rejected ran or was left behind.
        QVERIFY(!*started);
        QVERIFY(log.mentions(QStringLiteral("Error: ")));
        QVERIFY(!log.contains(QStringLiteral("External app started")));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".minisig")));
        QVERIFY(!QFileInfo::exists(marker));
    }
};

QTEST_GUILESS_MAIN(TestInstallerSignature)
#include "test_installer_signature.moc"
