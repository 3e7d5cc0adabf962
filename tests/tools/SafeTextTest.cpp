// Site and tool texts as Tallowin shows and keeps them: no password, no escape sequence, and no
// query string where the text stays.
#include "tools/SafeText.h"

#include <gtest/gtest.h>

namespace {

struct SafeRow {
    std::string text;
    std::string shown;
    std::string kept;
};

class SafeTexts : public testing::TestWithParam<SafeRow> {};

TEST_P(SafeTexts, HideSecretsAndControls) {
    EXPECT_EQ(SafeText::clean(GetParam().text, SafeText::Where::shown), GetParam().shown);
    EXPECT_EQ(SafeText::clean(GetParam().text, SafeText::Where::kept), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Rows,
    SafeTexts,
    testing::Values(
        SafeRow{"Unsupported URL: http://user:s3cr@t@host:8080/v?token=abc#t",
                "Unsupported URL: http://user:***@host:8080/v?token=abc#t",
                "Unsupported URL: http://user:***@host:8080/v"},
        SafeRow{"a https://only-user@h/x?k=v b", "a https://only-user@h/x?k=v b", "a https://only-user@h/x b"},
        SafeRow{"'http://u:p@h/' and ftp://x", "'http://u:***@h/' and ftp://x", "'http://u:***@h/' and ftp://x"},
        SafeRow{"Bad \x1b]0;owned\a \x1b[8mhidden\r\n\tline\x7f \u009B",
                "Bad \uFFFD]0;owned\uFFFD \uFFFD[8mhidden\uFFFD\n line\uFFFD \uFFFD",
                "Bad \uFFFD]0;owned\uFFFD \uFFFD[8mhidden\uFFFD\n line\uFFFD \uFFFD"},
        SafeRow{"no link: 3:00 @ noon", "no link: 3:00 @ noon", "no link: 3:00 @ noon"}),
    [](const testing::TestParamInfo<SafeRow>& test) { return "row" + std::to_string(test.index); });

} // namespace
