#include "store/json_array_reader.h"

#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// SAX events to one element at a time; the element's open containers are kept as a stack of pointers into it,
// as the library's own tree builder does.
class ElementBuilder
{
public:
    explicit ElementBuilder(const JsonElementHandler& element) : m_handOver(element) {}

    bool null() { return value(Json()); }
    bool boolean(bool flag) { return value(Json(flag)); }
    bool number_integer(Json::number_integer_t number) { return value(Json(number)); }
    bool number_unsigned(Json::number_unsigned_t number) { return value(Json(number)); }
    bool number_float(Json::number_float_t number, const std::string& /*text*/) { return value(Json(number)); }
    bool string(std::string& text) { return value(Json(std::move(text))); }
    bool binary(Json::binary_t& bytes) { return value(Json(std::move(bytes))); }

    bool start_object(std::size_t /*size*/) { return open(Json::object()); }
    bool key(std::string& name)
    {
        m_key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }

    bool start_array(std::size_t /*size*/)
    {
        if (!m_inList) {
            m_inList = true;
            return true;
        }
        return open(Json::array());
    }
    bool end_array()
    {
        if (m_open.empty())
            return true; // the list itself ends; the parser refuses anything after it
        return close();
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& /*why*/)
    {
        return false;
    }

private:
    // Puts a finished value into the open container, or hands it over when it is a whole element.
    bool value(Json&& item)
    {
        if (!m_inList)
            return false; // the text is a single value, not an array
        if (m_open.empty()) {
            m_element = std::move(item);
            m_handOver(m_element);
            return true;
        }
        place(std::move(item));
        return true;
    }

    bool open(Json&& container)
    {
        if (!m_inList)
            return false;
        if (m_open.empty()) {
            m_element = std::move(container);
            m_open.push_back(&m_element);
        } else {
            m_open.push_back(&place(std::move(container)));
        }
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        if (m_open.empty())
            m_handOver(m_element);
        return true;
    }

    Json& place(Json&& item)
    {
        Json& parent = *m_open.back();
        if (parent.is_object()) {
            Json& slot = parent[m_key];
            slot = std::move(item);
            return slot;
        }
        parent.push_back(std::move(item));
        return parent.back();
    }

    const JsonElementHandler& m_handOver;
    Json m_element;
    std::vector<Json*> m_open;
    std::string m_key;
    bool m_inList = false;
};

} // namespace

bool readJsonArray(QStringView text, const JsonElementHandler& element)
{
    ElementBuilder builder(element);
    const char16_t* begin = text.utf16();
    return Json::sax_parse(begin, begin + text.size(), &builder);
}
