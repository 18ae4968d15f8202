// The envelope job through libcups: what the destination offers, the page drawn at its
// resolution, then Create-Job and Send-Document, cancelled again on any failure so nothing
// half-sent stays queued. Every wait on the server is bounded.
#include "cups_print_system.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>

#include "cups_offer.h"
#include "envelope_page.h"
#include "printers.h"

namespace posquill {

namespace {

// A server that takes longer than this to accept a connection counts as absent.
constexpr int CONNECT_MSEC = 5000;
// All the answers one connection waits for, together, take no longer than this: the window
// waits for them.
constexpr auto CONNECTION_WAIT = std::chrono::seconds(20);
// How often a wait for an answer checks the connection's deadline.
constexpr double WAIT_STEP_SECONDS = 0.5;
constexpr std::size_t WRITE_CHUNK = 64 * 1024;

struct Deadline {
    std::chrono::steady_clock::time_point end;
    bool passed = false;
};

int keep_waiting(http_t*, void* data) {
    auto* deadline = static_cast<Deadline*>(data);
    deadline->passed = std::chrono::steady_clock::now() >= deadline->end;
    return deadline->passed ? 0 : 1;
}

// A connection to the server whose every wait ends by one deadline.
class Connection {
  public:
    Connection()
        : http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             CONNECT_MSEC, &cancel_)) {
        deadline_.end = std::chrono::steady_clock::now() + CONNECTION_WAIT;
        if (http_)
            httpSetTimeout(http_, WAIT_STEP_SECONDS, keep_waiting, &deadline_);
    }
    ~Connection() {
        if (http_)
            httpClose(http_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    explicit operator bool() const { return http_ != nullptr; }
    http_t* get() const { return http_; }
    // Whether the server stopped answering within the deadline.
    bool silent() const { return deadline_.passed; }

  private:
    int cancel_ = 0; // nothing cancels the connection's setup but its own wait
    Deadline deadline_;
    http_t* http_;
};

std::string no_server() {
    return std::string("The CUPS print server ") + cupsServer() + " does not answer.";
}

// CUPS's own words for the last failure, else ours; a server that fell silent is said so.
std::string cups_words(const Connection& http, std::string_view ours) {
    if (http.silent())
        return std::string("The CUPS print server ") + cupsServer() + " stopped answering.";
    const char* said = cupsLastErrorString();
    return said && *said ? std::string(said) : std::string(ours);
}

// The server's destinations, fetched on our own connection: libcups's name lookup falls back
// to a connection of its own whose waits are not bounded.
class Dests {
  public:
    explicit Dests(http_t* http) : n_(cupsGetDests2(http, &dests_)) {}
    ~Dests() { cupsFreeDests(n_, dests_); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < n_; ++i)
            if (!dests_[i].instance) // an lpoptions instance is a second name for one queue
                out.emplace_back(dests_[i].name);
        return out;
    }
    cups_dest_t* find(const std::string& name) const {
        return cupsGetDest(name.c_str(), nullptr, n_, dests_);
    }

  private:
    cups_dest_t* dests_ = nullptr;
    int n_ = 0;
};

struct InfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

std::vector<std::string> strings_of(ipp_attribute_t* attr) {
    std::vector<std::string> out;
    for (int i = 0; attr && i < ippGetCount(attr); ++i)
        if (const char* s = ippGetString(attr, i, nullptr))
            out.emplace_back(s);
    return out;
}

PrinterOffer offer_of(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
    PrinterOffer offer;
    const int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t size{};
        if (cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            offer.media.push_back({size.media, size.width, size.length});
    }
    for (const std::string& name :
         strings_of(cupsFindDestSupported(http, dest, info, CUPS_MEDIA))) {
        const bool min = name.rfind("custom_min_", 0) == 0;
        if (!min && name.rfind("custom_max_", 0) != 0)
            continue;
        const pwg_media_t* pwg = pwgMediaForPWG(name.c_str());
        if (!pwg)
            continue;
        (min ? offer.custom_min : offer.custom_max) = {name, pwg->width, pwg->length};
    }
    offer.custom = !offer.custom_min.name.empty() && !offer.custom_max.name.empty();
    offer.sources = strings_of(cupsFindDestSupported(http, dest, info, CUPS_MEDIA_SOURCE));
    if (ipp_attribute_t* res = cupsFindDestDefault(http, dest, info, "printer-resolution")) {
        ipp_res_t units = IPP_RES_PER_INCH;
        int y = 0;
        const int x = ippGetResolution(res, 0, &y, &units);
        if (units == IPP_RES_PER_INCH) {
            offer.dpi_x = x;
            offer.dpi_y = y;
        } else if (x > 0 && y > 0 && x < 100000 && y < 100000) { // dots per cm
            offer.dpi_x = static_cast<int>(x * 2.54 + 0.5);
            offer.dpi_y = static_cast<int>(y * 2.54 + 0.5);
        }
    }
    return offer;
}

// A queue that is stopped keeps a job without printing it; the user would wait in vain.
std::optional<std::string> refuses_now(const cups_dest_t* dest) {
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    if (state && std::strcmp(state, "5") == 0) {
        const char* why = cupsGetOption("printer-state-message", dest->num_options, dest->options);
        return "The printer " + std::string(dest->name) + " is stopped" +
               (why && *why ? ": " + std::string(why) : std::string()) + ".";
    }
    return std::nullopt;
}

// The job's options: paper, source and the landscape turn of the page.
int job_options(const JobChoice& job, cups_option_t** options) {
    int n = 0;
    std::string media = job.media;
    if (media.empty()) {
        char name[IPP_MAX_NAME];
        if (pwgFormatSizeName(name, sizeof name, "custom", "envelope", job.width, job.length,
                              nullptr))
            media = name;
    }
    n = cupsAddOption(CUPS_MEDIA, media.c_str(), n, options);
    if (!job.source.empty())
        n = cupsAddOption(CUPS_MEDIA_SOURCE, job.source.c_str(), n, options);
    n = cupsAddOption(CUPS_ORIENTATION, CUPS_ORIENTATION_LANDSCAPE, n, options);
    return n;
}

// Cancels on a fresh connection: the job's own may be broken by now.
void cancel(cups_dest_t* dest, int job_id) {
    if (job_id <= 0)
        return;
    if (const Connection http; http)
        cupsCancelDestJob(http.get(), dest, job_id);
}

// Create-Job, then the document in one Send-Document; any failure cancels the job.
std::optional<std::string> send(const Connection& http, cups_dest_t* dest, cups_dinfo_t* info,
                                const JobChoice& job, const std::string& title,
                                const std::string& doc_name, const std::string& pdf) {
    cups_option_t* options = nullptr;
    const int n = job_options(job, &options);
    int job_id = 0;
    const ipp_status_t created =
        cupsCreateDestJob(http.get(), dest, info, &job_id, title.c_str(), n, options);
    cupsFreeOptions(n, options);
    auto fail = [&](std::string_view ours) {
        const std::string words = cups_words(http, ours);
        cancel(dest, job_id);
        return words;
    };
    if (created > IPP_STATUS_OK_CONFLICTING || job_id <= 0)
        return fail("The print server did not create the job.");
    if (cupsStartDestDocument(http.get(), dest, info, job_id, doc_name.c_str(), CUPS_FORMAT_PDF, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE)
        return fail("The print server did not take the document.");
    for (std::size_t at = 0; at < pdf.size(); at += WRITE_CHUNK) {
        const std::size_t len = std::min(WRITE_CHUNK, pdf.size() - at);
        if (cupsWriteRequestData(http.get(), pdf.data() + at, len) != HTTP_STATUS_CONTINUE)
            return fail("The print server stopped taking the document.");
    }
    if (cupsFinishDestDocument(http.get(), dest, info) > IPP_STATUS_OK_CONFLICTING)
        return fail("The print server did not accept the document.");
    return std::nullopt;
}

} // namespace

bool CupsPrintSystem::server_answers() {
    return static_cast<bool>(Connection());
}

std::vector<std::string> CupsPrintSystem::get_printers() {
    const Connection http;
    if (!http)
        return {};
    return Dests(http.get()).names();
}

std::optional<std::string> CupsPrintSystem::print(const Block& block, const Envelope& env,
                                                  const std::string& printer) {
    if (!holds_no_nul(printer))
        return "The printer name is invalid.";
    const Connection http;
    if (!http)
        return no_server();
    const Dests dests(http.get());
    if (http.silent())
        return cups_words(http, {});
    cups_dest_t* dest = dests.find(printer);
    if (!dest)
        return "The printer " + printer + " does not exist on the CUPS print server.";
    if (auto stopped = refuses_now(dest))
        return stopped;
    std::unique_ptr<cups_dinfo_t, InfoFree> info(cupsCopyDestInfo(http.get(), dest));
    if (!info)
        return cups_words(http, "The printer's capabilities could not be read.");

    // Everything is decided and drawn before the job exists, so a refusal leaves nothing.
    auto job = choose_job(offer_of(http.get(), dest, info.get()), env);
    if (!job)
        return job.failure().text;
    auto page = envelope_page(block, env, job->dpi_x, job->dpi_y);
    if (!page)
        return page.failure().text;
    auto pdf = pages_.pdf(*page);
    if (!pdf)
        return pdf.failure().text;
    return send(http, dest, info.get(), *job, page->title, page->doc_name, *pdf);
}

} // namespace posquill
