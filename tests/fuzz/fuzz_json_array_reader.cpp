// Any stored list text must read safely, and element by element exactly as the whole-text parse reads it.
#include "store/json_array_reader.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Json = nlohmann::ordered_json;
    // As the store keeps it: text decoded from UTF-8.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Json elements = Json::array();
    const bool read = readJsonArray(text, [&elements](Json& element) { elements.push_back(element); });
    const Json whole = Json::parse(text.toStdString(), nullptr, false);
    if (read != whole.is_array() || (read && elements != whole))
        std::abort();
    return 0;
}
