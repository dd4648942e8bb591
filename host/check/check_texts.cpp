/*
 * Supplies the fixed sample, the built-in seed texts, and a way to stretch a text to an exact
 * size.
 */
#include "check_texts.h"

#include "seed_texts.h"

namespace tamrix::host::check {

std::string_view SampleText() {
    static constexpr char kSample[] =
        "  select c.name, sum(o.total) as spent, 'on' as flag\r\n"
        "  from customers c inner join orders o on o.customer = c.id and o.state <> 'void'\n"
        "\twhere c.city in ('Lyon', 'Kobe') or c.vip = 1 group by c.name\r\n"
        "  having sum(o.total) > 100 order by spent desc;\r\n"
        "  Leet speaks 1337 & so do \xA4 signs: (a+b)*c/2 = 99%, \xC3\xA9t\xC3\xA9 \x80\xFF!\r\n";
    // The length leaves out the literal's closing NUL.
    return {kSample, sizeof kSample - 1};
}

std::span<const std::string_view> SeedTexts() {
    return kSeedTexts;
}

std::string RepeatedText(std::string_view base, std::size_t size) {
    std::string text;
    text.reserve(size);
    // An empty base would never reach the size, so it gives an empty text. With "abc" and 7 the
    // rounds append "abc", "abc" and "a".
    while (!base.empty() && text.size() < size) {
        text.append(base.substr(0, size - text.size()));
    }
    return text;
}

}  // namespace tamrix::host::check
