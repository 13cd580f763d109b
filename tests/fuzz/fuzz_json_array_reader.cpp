// Any stored list text must read safely, and element by element exactly as the whole-text parse reads it.
#include "store/json_array_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Json = nlohmann::ordered_json;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json elements = Json::array();
    const bool read = readJsonArray(text, [&elements](Json& element) { elements.push_back(element); });
    const Json whole = Json::parse(text, nullptr, false);
    if (read != whole.is_array() || (read && elements != whole))
        std::abort();
    return 0;
}
