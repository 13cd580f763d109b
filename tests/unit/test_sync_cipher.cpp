#include "store/sync_cipher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Runs the openssl command line tool: an implementation independent of ours, so the wire format is pinned.
QByteArray openssl(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    // Any failure returns an empty array: not starting, a timeout, a crash or a nonzero exit.
    // Callers treat an empty result as failure.
    if (!process.waitForStarted(30000))
        return {};
    process.write(input);
    // Closing stdin gives openssl end of file. Without it, openssl would wait for more input and
    // waitForFinished would time out.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// What the sync format must produce for plain under the key text (the obfuscated password, as bytes).
QString opensslCipherText(const QByteArray& keyText, const QByteArray& plain)
{
    // -binary gives the raw 32-byte digest rather than hex, so it can be split into key and IV by
    // byte count.
    const QByteArray digest =
        openssl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-binary")}, keyText);
    if (digest.size() != 32)
        return {};
    // -K and -iv take hex, so each half of the digest is hex-encoded. -A writes the Base64 on a
    // single line.
    const QStringList arguments{QStringLiteral("enc"),     QStringLiteral("-aes-128-cbc"),
                                QStringLiteral("-K"),      QString::fromLatin1(digest.left(16).toHex()),
                                QStringLiteral("-iv"),     QString::fromLatin1(digest.mid(16).toHex()),
                                QStringLiteral("-base64"), QStringLiteral("-A")};
    // trimmed drops the newline openssl writes after the Base64, so the text can be compared with
    // encryptSyncRecord's.
    return QString::fromLatin1(openssl(arguments, plain).trimmed());
}

} // namespace

class TestSyncCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("the openssl command is not installed (scripts/setup installs it)");
    }

    void obfuscatedPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("obfuscated");
        // The characters are reversed and joined by '*': "abc" gives "c*b*a", and a single
        // character gets no star.
        QTest::newRow("reversed with stars") << QStringLiteral("abc") << QStringLiteral("c*b*a");
        QTest::newRow("one character") << QStringLiteral("x") << QStringLiteral("x");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("chinese") << QStringLiteral("同步密码12") << QStringLiteral("2*1*码*密*步*同");
        // U+1F600 is two UTF-16 units, reversed like any others (the key bytes are pinned below).
        const QChar reversed[] = {QChar(0xDE00), u'*', QChar(0xD83D), u'*', u'a'};
        QTest::newRow("outside the BMP") << QStringLiteral("a\U0001F600") << QString(reversed, 5);
    }

    void obfuscatedPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, obfuscated);
        QCOMPARE(obfuscatePassword(password), obfuscated);
    }

    void matchesTheOpensslTool_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("keyText");
        QTest::addColumn<QString>("plain");
        const QString record = QStringLiteral(R"({"host":"10.0.0.5","port":22,"username":"root"})");
        QTest::newRow("ascii") << QStringLiteral("abcdefgh") << QByteArray("h*g*f*e*d*c*b*a") << record;
        QTest::newRow("chinese remark") << QStringLiteral("同步密码12345678")
                                        << QByteArray("8*7*6*5*4*3*2*1*码*密*步*同")
                                        << QStringLiteral(R"({"remark":"生产环境数据库，勿动"})");
        // The lone surrogates of the reversed pair enter the key as U+FFFD each.
        QTest::newRow("outside the BMP") << QStringLiteral("pass\U0001F600word")
                                         << QByteArray("d*r*o*w*\xEF\xBF\xBD*\xEF\xBF\xBD*s*s*a*p") << record;
        // Sixteen bytes fill one AES block exactly, so openssl's default PKCS padding adds a whole
        // second block.
        QTest::newRow("one whole block of padding")
            << QStringLiteral("12345678") << QByteArray("8*7*6*5*4*3*2*1") << QStringLiteral("0123456789abcdef");
        // Empty plaintext still encrypts to one block, made entirely of padding.
        QTest::newRow("empty plaintext") << QStringLiteral("12345678") << QByteArray("8*7*6*5*4*3*2*1") << QString();
    }

    void matchesTheOpensslTool()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, keyText);
        QFETCH(QString, plain);
        const QString expected = opensslCipherText(keyText, plain.toUtf8());
        // An empty expected text means openssl failed. Without this check, a failing
        // encryptSyncRecord (value_or gives an empty string) would compare equal to it.
        QVERIFY(!expected.isEmpty());

        QCOMPARE(encryptSyncRecord(password, plain).value_or(QString()), expected);
        QCOMPARE(encryptSyncRecord(password, plain).value_or(QString()), expected); // same key and IV every time
        // The text produced by openssl must decrypt back to the original plaintext.
        const std::optional<QString> read = decryptSyncRecord(password, expected);
        QVERIFY(read);
        QCOMPARE(*read, plain);
    }

    void malformedUtf8DecryptsToReplacementCharacters()
    {
        // openssl encrypts the raw bytes directly, because encryptSyncRecord takes a QString and
        // cannot produce invalid UTF-8.
        const QString content = opensslCipherText("8*7*6*5*4*3*2*1", QByteArray("ok\xFF"));
        QCOMPARE(decryptSyncRecord(QStringLiteral("12345678"), content), QStringLiteral("ok\uFFFD"));
    }

    void nothingIsEncryptedUnderTheEmptyPassword()
    {
        // With an empty password nothing is encrypted, and the result is nullopt rather than
        // ciphertext.
        QCOMPARE(encryptSyncRecord(QString(), QStringLiteral("{}")), std::nullopt);
    }

    void unreadableContentIsRejected_data()
    {
        const QString password = QStringLiteral("password-one");
        // value() throws if encryption fails, so the rows below depend on encryption under a
        // non-empty password succeeding.
        const QString sealed = encryptSyncRecord(password, QStringLiteral(R"({"name":"web"})")).value();
        const QByteArray bytes = QByteArray::fromBase64(sealed.toLatin1());

        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("content");
        QTest::newRow("not Base64") << password << QStringLiteral("not base64!");
        QTest::newRow("empty text") << password << QString();
        // Dropping the last byte leaves a length that is not a multiple of the 16-byte AES block.
        QTest::newRow("not whole blocks") << password << QString::fromLatin1(bytes.left(bytes.size() - 1).toBase64());
        // Text sealed under another password must yield nullopt rather than garbled plaintext.
        QTest::newRow("wrong password") << QStringLiteral("password-two") << sealed;
        QTest::newRow("empty password") << QString() << sealed;
    }

    void unreadableContentIsRejected()
    {
        QFETCH(QString, password);
        QFETCH(QString, content);
        // Every row must give nullopt, whichever step rejects it: Base64 decoding, block length,
        // or the key.
        QCOMPARE(decryptSyncRecord(password, content), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSyncCipher)
#include "test_sync_cipher.moc"
