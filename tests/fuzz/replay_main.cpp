// Runs a fuzz target over kept inputs without libFuzzer, so any compiler's test and sanitizer builds replay the
// corpus and every crash found so far. Each argument is a folder (all its files), a file, or a folder followed by
// a name prefix ("crashes/terminal_emulator-": the files in crashes/ whose names start so).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

void addFiles(const fs::path& folder, const std::string& prefix, std::vector<fs::path>& files)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().filename().string().starts_with(prefix))
            files.push_back(entry.path());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        if (fs::is_directory(path))
            addFiles(path, {}, files);
        else if (fs::is_regular_file(path))
            files.push_back(path);
        else
            addFiles(path.parent_path(), path.filename().string(), files);
    }
    // A missing or empty corpus would make this a test that cannot fail.
    if (files.empty()) {
        std::fprintf(stderr, "No inputs to replay\n");
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "Cannot read %s\n", file.c_str());
            return 1;
        }
        // Printed first, so a crash names its input.
        std::fprintf(stderr, "%s\n", file.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("Replayed %zu inputs\n", files.size());
    return 0;
}
