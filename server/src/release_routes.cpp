#include "api_answer.h"
#include "api_contract.h"
#include "routes.h"
#include "server_context.h"

#include <QUrl>
#include <fstream>
#include <httplib.h>
#include <memory>

namespace {

using api_answer::Json;

// Where clients fetch releases: below the configured public address, else relative to the API server the client
// asked. Never built from the Host header, which whoever sends the request chooses.
std::string releasesBase(const ServerContext& context)
{
    return context.config.publicUrl.toStdString() + "/releases/";
}

void newestVersion(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::string& osText = req.matches[1];
    if (osText.size() > 6)
        return api_answer::refuse(res, 400, "400", "Unknown operating system.");
    const auto release = context.releases.newest(std::stoi(osText));
    Json data;
    if (!release) {
        // No release for this system: nothing is newer than what the client runs.
        data = Json{{"versNum", 0}, {"downUrl", ""}, {"note", ""}, {"createAt", ""}};
        return api_answer::ok(res, std::move(data));
    }
    const QByteArray file = QUrl::toPercentEncoding(QString::fromStdString(release->file));
    data["versNum"] = release->version;
    data["downUrl"] = releasesBase(context) + file.toStdString();
    data["note"] = release->notes;
    data["createAt"] = release->createdAt;
    api_answer::ok(res, std::move(data));
}

// Streams an installer or signature from the releases folder without loading it into memory.
void serveFile(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::string name = req.matches[1];
    const auto path = context.releases.servedPath(name);
    auto file = path ? std::make_shared<std::ifstream>(path->toStdString(), std::ios::binary) : nullptr;
    if (!file || !*file)
        return api_answer::refuse(res, 404, "404", "No such file.");
    file->seekg(0, std::ios::end);
    const auto size = size_t(file->tellg());
    std::string shownName;
    for (const char c : name) {
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20)
            shownName += c;
    }
    res.set_header("Content-Disposition", "attachment; filename=\"" + shownName + "\"");
    res.set_content_provider(size, "application/octet-stream",
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buffer[64 * 1024];
                                 file->seekg(std::streamoff(offset));
                                 file->read(buffer, std::streamsize(std::min(length, sizeof buffer)));
                                 const auto got = file->gcount();
                                 return got > 0 && sink.write(buffer, size_t(got));
                             });
}

} // namespace

void addReleaseRoutes(httplib::Server& server, ServerContext& context)
{
    server.Get(std::string(api::path::versions) + R"((\d+))",
               [&context](const httplib::Request& req, httplib::Response& res) { newestVersion(context, req, res); });
    server.Get(R"(/releases/([^/]+))",
               [&context](const httplib::Request& req, httplib::Response& res) { serveFile(context, req, res); });
}
