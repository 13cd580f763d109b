#include "store/json_array_reader.h"

#include <array>
#include <cstddef>
#include <iterator>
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

// Walks UTF-16 text as the UTF-8 bytes QString::toUtf8() makes of it (a lone surrogate becomes '?'), one byte at
// a time, so the parser reads what a parse of the whole converted text reads without the copy. The library's own
// UTF-16 reading cannot be used: it reads U+FFFF as U+FFFD.
class Utf8Bytes
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Utf8Bytes(const char16_t* at, const char16_t* end) : m_at(at), m_end(end) { encode(); }

    char operator*() const { return m_bytes[m_next]; }
    Utf8Bytes& operator++()
    {
        if (++m_next == m_count) {
            m_at += m_units;
            encode();
        }
        return *this;
    }
    bool operator==(const Utf8Bytes& other) const { return m_at == other.m_at && m_next == other.m_next; }

private:
    // Encodes the character at m_at; at the end there is nothing left to read.
    void encode()
    {
        m_next = 0;
        if (m_at == m_end) {
            m_count = 0;
            return;
        }
        char32_t unit = *m_at;
        m_units = 1;
        if (unit < 0x80) {
            m_bytes[0] = char(unit);
            m_count = 1;
        } else if (unit < 0x800) {
            put(unit, 2, 0xC0);
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            put(unit, 3, 0xE0);
        } else if (unit < 0xDC00 && m_end - m_at > 1 && m_at[1] >= 0xDC00 && m_at[1] <= 0xDFFF) {
            put(0x10000 + ((unit - 0xD800) << 10) + (m_at[1] - 0xDC00), 4, 0xF0);
            m_units = 2;
        } else {
            m_bytes[0] = '?';
            m_count = 1;
        }
    }

    void put(char32_t code, int count, unsigned lead)
    {
        for (int i = count - 1; i > 0; --i, code >>= 6)
            m_bytes[std::size_t(i)] = char(0x80 | (code & 0x3F));
        m_bytes[0] = char(lead | code);
        m_count = count;
    }

    const char16_t* m_at;
    const char16_t* m_end;
    std::array<char, 4> m_bytes{};
    int m_count = 0;
    int m_next = 0;
    int m_units = 1;
};

} // namespace

bool readJsonArray(QStringView text, const JsonElementHandler& element)
{
    ElementBuilder builder(element);
    const char16_t* begin = text.utf16();
    const char16_t* end = begin + text.size();
    return Json::sax_parse(Utf8Bytes(begin, end), Utf8Bytes(end, end), &builder);
}
