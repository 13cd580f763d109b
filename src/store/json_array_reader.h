#pragma once

#include <QStringView>
#include <functional>
#include <nlohmann/json.hpp>

// Reads a JSON array text one element at a time: each element is built on its own and handed over as soon as it
// is complete, so a long list is never held as one whole tree beside its text. Elements are read exactly as the
// full parse reads them (a repeated key keeps its first place and its last value).
//
// Elements handed over before a fault later in the text have already been seen: on false the caller drops
// whatever it kept of them.
using JsonElementHandler = std::function<void(nlohmann::ordered_json& element)>;
// True when text is one JSON array and nothing else; element gets each element in order. The text is read as the
// UTF-8 it converts to, character by character from memory, without a converted copy of it.
bool readJsonArray(QStringView text, const JsonElementHandler& element);
