#pragma once

#include <QtGlobal>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>

// Compares JSON values by their text, which also shows both sides when they differ.
#define QCOMPARE_JSON(actual, expected)                                                                                \
    QCOMPARE(QString::fromStdString(nlohmann::json(actual).dump()),                                                    \
             QString::fromStdString(nlohmann::json(expected).dump()))

// Talks to an ostrel-server over loopback HTTP as the desktop client does: the token in the "itoken"
// header, JSON bodies, the multipart login form.
class ApiClient
{
public:
    struct Answer
    {
        int status = 0;              // 0: no answer at all
        nlohmann::json body;         // discarded when the body is not JSON
        std::string raw;             // without an answer: why not
        std::string contentEncoding; // the answer's Content-Encoding header, "" without one
    };

    explicit ApiClient(quint16 port);

    void setToken(const std::string& token) { m_token = token; }
    Answer get(const std::string& path, const httplib::Headers& extraHeaders = {});
    Answer post(const std::string& path, const std::string& body, const std::string& contentType = "application/json");
    Answer postJson(const std::string& path, const nlohmann::json& body) { return post(path, body.dump()); }
    Answer login(const std::string& name, const std::string& password);
    // POSTs body and reads the answer as it streams in: onChunk gets each piece and returns false to hang up.
    // The answer's raw text is every piece received.
    Answer postStream(const std::string& path, const std::string& body,
                      const std::function<bool(const std::string&)>& onChunk = {},
                      const httplib::Headers& extraHeaders = {});
    // Logs in and keeps the token for the next requests; returns it (empty when the login was refused).
    std::string logIn(const std::string& name, const std::string& password);

private:
    Answer answerOf(const httplib::Result& result) const;
    httplib::Headers headers() const;

    httplib::Client m_client;
    std::string m_token;
};
