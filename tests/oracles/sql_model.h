// A plain model of the SQL formatter's rules, written the slow, literal way: find and replace on
// growable strings, keyword lookup as a search for blank, word, blank in the list texts. The tests
// compare the plug-in with it on many generated texts. Quadratic: for small texts only.
#pragma once

#include <string>

namespace tamrix::test {

struct ModelNormalised {
    std::string indent;
    std::string text;
};

ModelNormalised ModelNormalise(std::string text);
std::string ModelFormat(const std::string& text, const std::string& indent);
std::string ModelProcess(const std::string& input);

}  // namespace tamrix::test
