// What a CUPS printer is asked for an envelope: its own size, else a custom size, else a
// refusal naming the envelope and what it offers; the manual feed; the resolution.
#include <gtest/gtest.h>

#include "cups_offer.h"

namespace posquill {
namespace {

const Envelope& ENV10 = ENVELOPES[0];
const Envelope& ENV634 = ENVELOPES[1];

// Sizes in hundredths of a millimetre.
const MediaSize LETTER{"na_letter_8.5x11in", 21590, 27940};
const MediaSize A4{"iso_a4_210x297mm", 21000, 29700};
const MediaSize NUMBER10{"na_number-10_4.125x9.5in", 10478, 24130};
const MediaSize PERSONAL{"na_personal_3.625x6.5in", 9208, 16510};

PrinterOffer offer(std::vector<MediaSize> media, bool custom = false) {
    PrinterOffer o;
    o.media = std::move(media);
    o.custom = custom;
    o.custom_min = {"custom_min_1x1in", 2540, 2540};
    o.custom_max = {"custom_max_17x22in", 43180, 55880};
    return o;
}

TEST(ChooseJob, TheEnvelopesOwnSizeElseACustomSizeElseARefusal) {
    const MediaSize turned{"printer_own_env10", 24130, 10478};   // listed long side across
    const MediaSize near{"printer_rounded_env10", 10500, 24200}; // within a millimetre
    const MediaSize off{"almost_env10", 10600, 24130};           // 1.2 mm wider
    const struct {
        const char* what;
        PrinterOffer offer;
        const Envelope& env;
        const char* media; // nullptr: refused; "": a custom size
    } cases[] = {
        {"#10 listed", offer({LETTER, NUMBER10, PERSONAL}), ENV10, "na_number-10_4.125x9.5in"},
        {"6-3/4 listed", offer({LETTER, NUMBER10, PERSONAL}), ENV634, "na_personal_3.625x6.5in"},
        {"listed turned", offer({turned}), ENV10, "printer_own_env10"},
        {"listed within 1 mm", offer({near}), ENV10, "printer_rounded_env10"},
        {"1.2 mm off, custom", offer({off}, true), ENV10, ""},
        {"1.2 mm off, no custom", offer({off}), ENV10, nullptr},
        {"listed wins over custom", offer({NUMBER10}, true), ENV10, "na_number-10_4.125x9.5in"},
        {"custom", offer({LETTER, A4}, true), ENV634, ""},
        {"neither", offer({LETTER, A4}), ENV10, nullptr},
        {"nothing listed", offer({}), ENV634, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto job = choose_job(c.offer, c.env);
        if (!c.media) {
            ASSERT_FALSE(job);
            continue;
        }
        ASSERT_TRUE(job) << job.failure().text;
        EXPECT_EQ(job->media, c.media);
    }
}

TEST(ChooseJob, ACustomSizeIsTheEnvelopeUprightAndOnlyWithinThePrintersRange) {
    auto job = choose_job(offer({LETTER}, true), ENV10);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->width, 10478); // 4.125 in, short side across
    EXPECT_EQ(job->length, 24130);
    PrinterOffer small = offer({LETTER}, true);
    small.custom_max = {"custom_max_4x6in", 10160, 15240};
    EXPECT_FALSE(choose_job(small, ENV634)); // 3.625 x 6.5 in: longer than 6 in
    EXPECT_FALSE(choose_job(small, ENV10));
}

TEST(ChooseJob, ARefusalNamesTheEnvelopeAndWhatThePrinterOffers) {
    const auto job = choose_job(offer({LETTER, A4}), ENV10);
    ASSERT_FALSE(job);
    EXPECT_EQ(job.failure().text, "The printer takes no paper of the envelope size #10 (9.5 x "
                                  "4.125): it offers na_letter_8.5x11in, iso_a4_210x297mm.");
    EXPECT_EQ(choose_job(offer({}), ENV634).failure().text,
              "The printer takes no paper of the envelope size 6-3/4 (6.5 x 3.625): it offers "
              "no paper sizes.");
    // A long list is cut short.
    std::vector<MediaSize> many(20, LETTER);
    EXPECT_NE(choose_job(offer(many), ENV10).failure().text.find(" and 8 more."),
              std::string::npos);
}

TEST(ManualSource, ManualElseThePrintersOwnManualNameElseNone) {
    using Sources = std::vector<std::string>;
    const struct {
        Sources sources;
        std::string expected;
    } cases[] = {
        {{"auto", "tray-1", "manual"}, "manual"},
        {{"auto", "Manual"}, "Manual"},
        {{"auto", "by-pass-tray", "manual-feed"}, "manual-feed"},
        {{"ManualEnvelope", "manual"}, "manual"},
        {{"auto", "tray-1"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manual_source(c.sources), c.expected);
    PrinterOffer o = offer({NUMBER10});
    o.sources = {"auto", "manual"};
    EXPECT_EQ(choose_job(o, ENV10)->source, "manual");
    o.sources = {"auto"};
    EXPECT_EQ(choose_job(o, ENV10)->source, "");
}

TEST(ChooseJob, ThePrintersResolutionElse600Dpi) {
    const struct {
        int dpi_x, dpi_y, want_x, want_y;
    } cases[] = {
        {300, 300, 300, 300}, {1200, 600, 1200, 600}, {0, 0, 600, 600},
        {-5, 300, 600, 600},  {300, 0, 600, 600},     {1000000, 300, 600, 600},
    };
    for (const auto& c : cases) {
        PrinterOffer o = offer({NUMBER10});
        o.dpi_x = c.dpi_x;
        o.dpi_y = c.dpi_y;
        const auto job = choose_job(o, ENV10);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->dpi_x, c.want_x) << c.dpi_x << " x " << c.dpi_y;
        EXPECT_EQ(job->dpi_y, c.want_y) << c.dpi_x << " x " << c.dpi_y;
    }
}

} // namespace
} // namespace posquill
