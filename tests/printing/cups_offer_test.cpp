// What a CUPS printer is asked for an envelope: its own size, else a custom size, else a
// refusal naming the envelope and what it offers; the manual feed; the resolution.
#include <gtest/gtest.h>

#include "cups_offer.h"

namespace posquill {
namespace {

// Decides what a CUPS printer is asked for when it prints an envelope, through choose_job and the
// smaller helpers it relies on. Each case builds a PrinterOffer with offer() and checks the chosen
// media, source and resolution, or checks the refusal text when nothing fits. Sizes are hundredths
// of a millimetre, so 2540 is one inch. No case shares state with another.
const Envelope& ENV10 = ENVELOPES[0];
const Envelope& ENV634 = ENVELOPES[1];

// Sizes in hundredths of a millimetre.
const MediaSize LETTER{"na_letter_8.5x11in", 21590, 27940, {}};
const MediaSize A4{"iso_a4_210x297mm", 21000, 29700, {}};
// 4.125 in is 104.775 mm, kept as 10478; 9.5 in is 241.3 mm, exactly 24130.
const MediaSize NUMBER10{"na_number-10_4.125x9.5in", 10478, 24130, {}};
const MediaSize PERSONAL{"na_personal_3.625x6.5in", 9208, 16510, {}};

// custom defaults to false, so a case must ask for custom sizes itself. The custom range is always
// 1 x 1 in (2540) to 17 x 22 in (43180 x 55880), which holds either envelope.
PrinterOffer offer(std::vector<MediaSize> media, bool custom = false) {
    PrinterOffer o;
    o.media = std::move(media);
    o.custom = custom;
    o.custom_min = {"custom_min_1x1in", 2540, 2540, {}};
    o.custom_max = {"custom_max_17x22in", 43180, 55880, {}};
    return o;
}

TEST(ChooseJob, TheEnvelopesOwnSizeElseACustomSizeElseARefusal) {
    // Matching ignores which side is listed first, so this 9.5 x 4.125 in entry still counts as
    // #10.
    const MediaSize turned{"printer_own_env10", 24130, 10478, {}};   // listed long side across
    const MediaSize near{"printer_rounded_env10", 10500, 24200, {}}; // within a millimetre
    // 10600 - 10478 = 122 hundredths, 1.22 mm, just past the tolerance. That makes the printer's
    // custom flag the only thing that decides this case.
    const MediaSize off{"almost_env10", 10600, 24130, {}};           // 1.2 mm wider
    const struct {
        const char* what;
        PrinterOffer offer;
        const Envelope& env;
        // An empty string is what choose_job puts in media when it falls back to a custom size.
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
        // A refused case has no job to inspect, so the loop moves on after the assertion.
        if (!c.media) {
            ASSERT_FALSE(job);
            continue;
        }
        // failure() is printed only when the job was wrongly refused, so the reason shows in the
        // test output.
        ASSERT_TRUE(job) << job.failure().text;
        EXPECT_EQ(job->media, c.media);
    }
}

TEST(ChooseJob, ACustomSizeIsTheEnvelopeUprightAndOnlyWithinThePrintersRange) {
    auto job = choose_job(offer({LETTER}, true), ENV10);
    ASSERT_TRUE(job);
    // The custom size is short side as width and long side as length, whatever order the
    // envelope's inches are named in.
    EXPECT_EQ(job->width, 10478); // 4.125 in, short side across
    EXPECT_EQ(job->length, 24130);
    PrinterOffer small = offer({LETTER}, true);
    // A 4 x 6 in maximum: 6-3/4 is narrow enough but 6.5 in long, and #10 is too big both ways.
    small.custom_max = {"custom_max_4x6in", 10160, 15240, {}};
    EXPECT_FALSE(choose_job(small, ENV634)); // 3.625 x 6.5 in: longer than 6 in
    EXPECT_FALSE(choose_job(small, ENV10));
}

TEST(ChooseJob, ARefusalNamesTheEnvelopeAndWhatThePrinterOffers) {
    const auto job = choose_job(offer({LETTER, A4}), ENV10);
    ASSERT_FALSE(job);
    // WAY_OUT is appended right after the full stop, with no space, in every refusal.
    EXPECT_EQ(job.failure().text, "The printer takes no paper of the envelope size #10 (9.5 x "
                                  "4.125): it offers na_letter_8.5x11in, iso_a4_210x297mm." +
                                      std::string(WAY_OUT));
    // With nothing listed and no custom sizes, the list reads "no paper sizes".
    EXPECT_EQ(choose_job(offer({}), ENV634).failure().text,
              "The printer takes no paper of the envelope size 6-3/4 (6.5 x 3.625): it offers "
              "no paper sizes." +
                  std::string(WAY_OUT));
}

// A size's label replaces its IPP name where one is set. Up to twelve sizes are all named; from
// thirteen on, only the first twelve are named and the rest are counted.
TEST(ChooseJob, ARefusalNamesSizesAsAPersonReadsThemAndCutsALongList) {
    MediaSize monarch{"na_monarch_3.875x7.5in", 9843, 19050, "Monarch Envelope"};
    MediaSize letter = LETTER;
    letter.label = "US Letter";
    std::vector<MediaSize> twelve(12, letter), thirteen(13, letter);
    twelve[0] = monarch;
    PrinterOffer custom_only = offer({}, true);
    custom_only.custom_max = {"custom_max_4x6in", 10160, 15240, {}};
    const struct {
        const char* what;
        PrinterOffer offer;
        std::string offered; // between "it offers " and "."
    } cases[] = {
        {"labels", offer({monarch, A4}), "Monarch Envelope, iso_a4_210x297mm"},
        {"twelve: all named", offer(twelve),
         "Monarch Envelope, US Letter, US Letter, US Letter, US Letter, US Letter, US Letter, US "
         "Letter, US Letter, US Letter, US Letter, US Letter"},
        {"thirteen: one more", offer(thirteen),
         "US Letter, US Letter, US Letter, US Letter, US Letter, US Letter, US Letter, US Letter, "
         "US Letter, US Letter, US Letter, US Letter and 1 more"},
        {"sizes and a custom range too small",
         [&] {
             // Listed sizes come first, then a custom range that cannot hold the envelope is
             // described in inches after ", and".
             PrinterOffer o = custom_only;
             o.media = {monarch};
             return o;
         }(),
         "Monarch Envelope, and custom sizes from 1 x 1 in to 4 x 6 in"},
        {"no sizes, a custom range too small", custom_only,
         "custom sizes from 1 x 1 in to 4 x 6 in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto job = choose_job(c.offer, ENV10);
        ASSERT_FALSE(job);
        EXPECT_EQ(job.failure().text, "The printer takes no paper of the envelope size #10 (9.5 x "
                                      "4.125): it offers " +
                                          c.offered + "." + WAY_OUT);
    }
}

// The envelope is never turned to fit a custom range: its short side is checked against the
// range's width and its long side against the range's length.
TEST(ChooseJob, ACustomRangeIsComparedOnTheRightSides) {
    // Width across the paper path, then length; 6-3/4 is 3.625 x 6.5 in, #10 4.125 x 9.5 in.
    const auto range = [](int min_w, int min_l, int max_w, int max_l, bool listed) {
        // Listing LETTER in some cases shows that a listed size which does not match leaves the
        // custom range to decide.
        PrinterOffer o = offer({}, true);
        if (listed)
            o.media = {LETTER};
        // 16002 is 6.3 in, 16637 is 6.55 in, 9398 is 3.7 in and 25400 is 10 in.
        o.custom_min = {"custom_min", min_w, min_l, {}};
        o.custom_max = {"custom_max", max_w, max_l, {}};
        return o;
    };
    const struct {
        const char* what;
        PrinterOffer offer;
        const Envelope& env;
        bool taken;
    } cases[] = {
        {"6.5 in long, 6.3 in maximum", range(2540, 2540, 11430, 16002, true), ENV634, false},
        {"6.5 in long, 8.5 x 6.3 in maximum", range(2540, 2540, 21590, 16002, true), ENV634, false},
        {"6.5 in long, 6.55 in maximum", range(2540, 2540, 11430, 16637, true), ENV634, true},
        {"3.625 in wide, 3.5 in maximum", range(2540, 2540, 8890, 43180, false), ENV634, false},
        {"3.625 in wide, 3.7 in minimum", range(9398, 2540, 43180, 43180, false), ENV634, false},
        {"9.5 in long, 10 in minimum", range(2540, 25400, 43180, 43180, false), ENV10, false},
        {"no sizes listed, the custom range takes it", range(2540, 2540, 43180, 55880, false),
         ENV10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto job = choose_job(c.offer, c.env);
        EXPECT_EQ(static_cast<bool>(job), c.taken);
        // Only a custom size can be taken here, since no listed size matches either envelope.
        if (job) {
            EXPECT_EQ(job->media, "");
        }
    }
}

// Preference seen in the cases: a name meaning manual beats by-pass-tray, which beats envelope.
// The slot is returned spelled as the printer lists it. "man" counts only as a whole word, so
// "manila" and "main" are skipped.
TEST(ManualSource, TheHandFeedSlotByAnyName) {
    using Sources = std::vector<std::string>;
    const struct {
        Sources sources;
        std::string expected;
    } cases[] = {
        {{"auto", "tray-1", "manual"}, "manual"},
        {{"auto", "Manual"}, "Manual"},
        {{"auto", "by-pass-tray", "manual-feed"}, "manual-feed"},
        {{"ManualEnvelope", "manual"}, "manual"},
        {{"auto", "tray-1-man", "by-pass-tray"}, "tray-1-man"}, // HP's Tray1_Man
        {{"auto", "man", "envelope"}, "man"},
        {{"auto", "tray-2", "by-pass-tray", "envelope"}, "by-pass-tray"},
        {{"auto", "envelope"}, "envelope"},
        {{"auto", "main", "manila", "germany"}, ""},
        {{"auto", "tray-1"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manual_source(c.sources), c.expected) << testing::PrintToString(c.sources);
    // choose_job stores the found slot in the job's source, or an empty string when there is none.
    PrinterOffer o = offer({NUMBER10});
    o.sources = {"auto", "by-pass-tray"};
    EXPECT_EQ(choose_job(o, ENV10)->source, "by-pass-tray");
    o.sources = {"auto"};
    EXPECT_EQ(choose_job(o, ENV10)->source, "");
}

TEST(JobOptions, TheSourceTravelsInsideMediaAndACustomNameIsShortSideFirst) {
    // The source rides in the media option after a comma; an empty source leaves the media name
    // alone.
    EXPECT_EQ(media_option("na_number-10_4.125x9.5in", "manual"),
              "na_number-10_4.125x9.5in,manual");
    EXPECT_EQ(media_option("na_number-10_4.125x9.5in", ""), "na_number-10_4.125x9.5in");
    // The name gives millimetres with the short side first and trailing zeros dropped. For example
    // 10478 becomes 104.78 and 24130 becomes 241.3.
    const struct {
        int width, length;
        const char* name;
    } cases[] = {
        {10478, 24130, "custom_envelope_104.78x241.3mm"}, // #10 as the job asks for it
        {24130, 10478, "custom_envelope_104.78x241.3mm"},
        {9208, 16510, "custom_envelope_92.08x165.1mm"},
        {10000, 20005, "custom_envelope_100x200.05mm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(custom_media_name(c.width, c.length), c.name) << c.width << " x " << c.length;
    // The custom name for a chosen #10 job matches the width-first case above.
    auto job = choose_job(offer({LETTER}, true), ENV10);
    ASSERT_TRUE(job);
    EXPECT_EQ(custom_media_name(job->width, job->length), "custom_envelope_104.78x241.3mm");
}

TEST(QueueNames, AnLpoptionsInstanceIsListedOnce) {
    // Duplicate queue names collapse to one entry, in the order each name first appears; an empty
    // list stays empty.
    EXPECT_EQ(queue_names({{"Office", false},
                           {"Office", true},
                           {"Office", true},
                           {"Label", false},
                           {"Label", true}}),
              (std::vector<std::string>{"Office", "Label"}));
    EXPECT_TRUE(queue_names({}).empty());
}

// A printer's message wins. Otherwise the reasons are put into words and joined with ", ". A
// reason the code does not know loses its suffix and has its hyphens turned into spaces. "none"
// yields nothing.
TEST(StopReason, TheMessageElseTheReasonsInWords) {
    using Reasons = std::vector<std::string>;
    const struct {
        std::string message;
        Reasons reasons;
        std::string expected;
    } cases[] = {
        {"Tray 2 is empty", {"media-empty-error"}, "Tray 2 is empty"},
        {"", {"media-empty-error"}, "out of paper"},
        {"", {"media-jam-error", "cover-open-warning"}, "paper jam, cover open"},
        {"",
         {"toner-empty-error", "door-open-report", "offline-report"},
         "out of toner, door open, offline"},
        {"", {"paused"}, "paused"},
        {"", {"none"}, ""},
        {"", {}, ""},
        {"", {"fuser-over-temp-error"}, "fuser over temp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stop_reason(c.message, c.reasons), c.expected);
}

// Only a positive id counts as a created job; zero, negative or absent ids give nullopt.
TEST(CreatedJobId, AMissingOrNonPositiveIdIsNoJob) {
    EXPECT_EQ(created_job_id(7), 7);
    EXPECT_EQ(created_job_id(1), 1);
    EXPECT_EQ(created_job_id(std::nullopt), std::nullopt);
    EXPECT_EQ(created_job_id(0), std::nullopt);
    EXPECT_EQ(created_job_id(-3), std::nullopt);
}

// Dots per centimetre are multiplied by 2.54 and rounded: 118 gives 299.72, so 300, and 236 gives
// 599.44, so 599. Values that are not positive, or are huge, give 0.
TEST(DpiOf, DotsPerCentimetreAreConvertedAndNonsenseIsNone) {
    const struct {
        int value;
        bool per_cm;
        int dpi;
    } cases[] = {
        {300, false, 300}, {118, true, 300}, {236, true, 599},    {600, false, 600},
        {0, false, 0},     {-1, true, 0},    {2000000, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dpi_of(c.value, c.per_cm), c.dpi) << c.value << (c.per_cm ? " dpcm" : " dpi");
}

// Each axis must lie within 72 to 9600 dpi. If either axis is outside that range, both fall back
// to 600. Otherwise the axes are kept separately, as with 1200 x 600.
TEST(ChooseJob, ThePrintersResolutionElse600Dpi) {
    const struct {
        int dpi_x, dpi_y, want_x, want_y;
    } cases[] = {
        {300, 300, 300, 300},     {1200, 600, 1200, 600}, {0, 0, 600, 600},
        {-5, 300, 600, 600},      {300, 0, 600, 600},     {1000000, 300, 600, 600},
        {9600, 9600, 9600, 9600}, {9601, 600, 600, 600},  {600, 9601, 600, 600},
        {72, 72, 72, 72},         {71, 300, 600, 600},    {300, 71, 600, 600},
        {1, 1, 600, 600},         {600, 300, 600, 300},
    };
    for (const auto& c : cases) {
        PrinterOffer o = offer({NUMBER10});
        o.dpi_x = c.dpi_x;
        o.dpi_y = c.dpi_y;
        // NUMBER10 is always listed here, so the job is never refused and only its resolution
        // varies.
        const auto job = choose_job(o, ENV10);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->dpi_x, c.want_x) << c.dpi_x << " x " << c.dpi_y;
        EXPECT_EQ(job->dpi_y, c.want_y) << c.dpi_x << " x " << c.dpi_y;
    }
}

} // namespace
} // namespace posquill
