/*
 * Checks a file's Authenticode signature through WinVerifyTrust and compares the signer's display
 * name with the publisher this build expects. The trust state opened by the verify call is read
 * for the signer's name and then closed, whatever the outcome. A returned text describes the
 * problem; none means the signature holds and names the expected publisher.
 */
#include "platform/installer_signature.h"
#include "platform/release_keys.h"

#include <QDir>
#include <string>

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace {

// The simple display name (CN) of the leaf certificate of the first signer, while the trust state is open.
QString signerName(HANDLE state)
{
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!certificate || !certificate->pCert)
        return {};
    // The first call only sizes the name, counting its terminating null, so a size of 1 means an
    // empty name.
    const DWORD size = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (size <= 1)
        return {};
    std::wstring name(size, L'\0');
    CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
    // Drops the terminating null the API wrote, so a five-character name leaves a string of length
    // 5.
    name.resize(size - 1);
    return QString::fromStdWString(name);
}

} // namespace

std::optional<QString> platformCodeSignatureProblem(const QString& path)
{
    const QString expected = installerPublisher();
    // With no expected publisher, no signer can match, so the check refuses outright.
    if (expected.isEmpty())
        return QStringLiteral("this build names no installer publisher, so no Authenticode signer can be trusted");

    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation is checked for every certificate in the chain, not just the leaf.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The signer is read only on success and while the state is still open; the close call below
    // releases it.
    const QString signer = status == ERROR_SUCCESS ? signerName(data.hWVTStateData) : QString();
    // Closing is done even when verification failed, so the state data is released on every path.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    if (status != ERROR_SUCCESS)
        return QStringLiteral("the Authenticode signature does not hold (0x%1)")
            .arg(static_cast<qulonglong>(static_cast<DWORD>(status)), 8, 16, QLatin1Char('0'));
    // The names must match exactly, case included; an unreadable name is reported as nobody known.
    if (signer != expected)
        return QStringLiteral("signed by %1, not by %2")
            .arg(signer.isEmpty() ? QStringLiteral("nobody known") : signer, expected);
    return std::nullopt;
}
