#include "model/clock.h"
#include "platform/secret_protector.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>

namespace {
QString keyFile(const TempDataDir& data)
{
    return data.path() + QStringLiteral("/secret.key");
}

mode_t modeOf(const QString& path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

QString pemLikeText()
{
    QString text = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n");
    for (int line = 0; line < 60; ++line)
        text += QString(QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAAB%1\n"))
                    .arg(line, 18, 10, QChar('0'));
    return text + QStringLiteral("-----END OPENSSH PRIVATE KEY-----\n");
}

// Protected text rebuilt around a changed payload, as a damaged or hand-edited store would hold it.
QString withPayload(const QString& stored, const std::function<void(QByteArray&)>& change)
{
    QByteArray payload = QByteArray::fromBase64(stored.mid(SecretProtector::prefix().size()).toLatin1());
    change(payload);
    return SecretProtector::prefix() + QString::fromLatin1(payload.toBase64());
}
} // namespace

class TestSecretProtector : public QObject
{
    Q_OBJECT

    TempDataDir m_data;
    std::unique_ptr<SecretProtector> m_protector;

private Q_SLOTS:
    void initTestCase() { m_protector = SecretProtector::create(m_data.path()); }
    void cleanup() { Clock::setFixedNow(std::nullopt); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("ascii") << QStringLiteral("hunter2");
        QTest::newRow("non-ascii") << QStringLiteral("S3cret-Πass");
        QTest::newRow("empty stays empty") << QString();
        QTest::newRow("multi-KB private key") << pemLikeText();
    }
    void roundTrip()
    {
        QFETCH(QString, plain);
        const QString stored = m_protector->protect(plain);
        if (plain.isEmpty()) {
            QVERIFY(stored.isEmpty());
        } else {
            QVERIFY(SecretProtector::isProtected(stored));
            QVERIFY(!stored.toUtf8().contains(plain.toUtf8()));
            // Protected text handed in again is not wrapped a second time.
            QCOMPARE(m_protector->protect(stored), stored);
        }
        QCOMPARE(m_protector->unprotect(stored), plain);
        // The key file outlives the instance: a new one opens what the first protected.
        QCOMPARE(SecretProtector::create(m_data.path())->unprotect(stored), plain);
    }

    void plainTextPassesThrough_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("password written by an earlier version") << QStringLiteral("S3cret-Πass");
        QTest::newRow("empty") << QString();
        QTest::newRow("other version marker") << QStringLiteral("ostrel-sec:v0:AAAA");
    }
    void plainTextPassesThrough()
    {
        QFETCH(QString, stored);
        QCOMPARE(m_protector->unprotect(stored), stored);
    }

    void eachProtectionUsesAFreshNonce()
    {
        const QString first = m_protector->protect(QStringLiteral("same"));
        const QString second = m_protector->protect(QStringLiteral("same"));
        QVERIFY(first != second);
        QCOMPARE(m_protector->unprotect(second), QStringLiteral("same"));
    }

    void alteredTextDoesNotOpen_data()
    {
        QTest::addColumn<QString>("stored");
        const QString good = SecretProtector::create(m_data.path())->protect(QStringLiteral("S3cret-Πass"));
        QTest::newRow("nonce") << withPayload(good, [](QByteArray& p) { p[0] = char(p[0] ^ 1); });
        QTest::newRow("ciphertext") << withPayload(good, [](QByteArray& p) { p[12] = char(p[12] ^ 0x80); });
        QTest::newRow("tag") << withPayload(good, [](QByteArray& p) { p[p.size() - 1] = char(p.back() ^ 1); });
        QTest::newRow("tag cut off") << withPayload(good, [](QByteArray& p) { p.chop(16); });
        QTest::newRow("shorter than nonce and tag") << withPayload(good, [](QByteArray& p) { p.truncate(20); });
        QTest::newRow("prefix only") << SecretProtector::prefix();
        QTest::newRow("not base64") << SecretProtector::prefix() + QStringLiteral("Πőś!!");
        QTest::newRow("text truncated") << good.left(good.size() - 6);
    }
    void alteredTextDoesNotOpen()
    {
        QFETCH(QString, stored);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be opened")));
        QCOMPARE(m_protector->unprotect(stored), std::nullopt);
        // One value that fails leaves the protector able to open and seal the next.
        QCOMPARE(m_protector->unprotect(m_protector->protect(QStringLiteral("next"))), QStringLiteral("next"));
    }

    void renewedKeyOpensOnlyNewValues()
    {
        TempDataDir data;
        const std::unique_ptr<SecretProtector> protector = SecretProtector::create(data.path());
        const QString before = protector->protect(QStringLiteral("before"));
        QVERIFY(protector->renewKey());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be opened")));
        QCOMPARE(protector->unprotect(before), std::nullopt);
        const QString after = protector->protect(QStringLiteral("after"));
        QCOMPARE(protector->unprotect(after), QStringLiteral("after"));
        QCOMPARE(SecretProtector::create(data.path())->unprotect(after), QStringLiteral("after"));
    }

    void keyFileIsOwnerOnly()
    {
        TempDataDir data;
        const QString stored = SecretProtector::create(data.path())->protect(QStringLiteral("pw"));
        QCOMPARE(modeOf(keyFile(data)), mode_t(0600));
        QCOMPARE(QFileInfo(keyFile(data)).size(), 32);

        // Loosened by hand or by a copy: tightened again, and still the same key.
        QVERIFY(QFile::setPermissions(keyFile(data), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("readable by others; now owner-only")));
        const auto reopened = SecretProtector::create(data.path());
        QCOMPARE(modeOf(keyFile(data)), mode_t(0600));
        QCOMPARE(reopened->unprotect(stored), QStringLiteral("pw"));
    }

    void anotherKeyCannotOpen()
    {
        TempDataDir other;
        const QString stored = m_protector->protect(QStringLiteral("S3cret-Πass"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be opened")));
        QCOMPARE(SecretProtector::create(other.path())->unprotect(stored), std::nullopt);
    }

    void wrongSizeKeyFileIsKeptAside()
    {
        TempDataDir data;
        QFile broken(keyFile(data));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("short key");
        broken.close();
        Clock::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
        const QString aside = keyFile(data) + QStringLiteral(".damaged-20240305-101112");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("wrong size; kept it aside as ") +
                                                              QRegularExpression::escape(aside)));

        const auto protector = SecretProtector::create(data.path());
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("short key"));
        QCOMPARE(QFileInfo(keyFile(data)).size(), 32);
        QCOMPARE(modeOf(keyFile(data)), mode_t(0600));
        QCOMPARE(protector->unprotect(protector->protect(QStringLiteral("pw"))), QStringLiteral("pw"));
    }
};

QTEST_GUILESS_MAIN(TestSecretProtector)
#include "test_secret_protector.moc"
