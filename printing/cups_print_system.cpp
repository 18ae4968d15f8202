// The envelope job through libcups: the queue's state, what it (or, for a class, its first
// ready member) offers, the page drawn at its resolution, then Create-Job and Send-Document.
// "Sent" only once the answer to Send-Document itself says CUPS has the whole document; any
// failure after Create-Job cancels the job on a fresh connection, found by its name, user and
// time where the job id never came. Every wait ends by the job's one deadline.
#include "cups_print_system.h"

#include <cups/cups.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "cups_offer.h"
#include "cups_talk.h"
#include "envelope_page.h"
#include "print_command.h"
#include "printers.h"

namespace posquill {

namespace {

// A server that takes longer than this to accept a connection counts as absent.
constexpr int CONNECT_MSEC = 5000;
// All the answers of one job, together, take no longer than this: the window waits for them.
constexpr auto JOB_WAIT = std::chrono::seconds(20);
// At start the window waits this long at most for the printer list, connection included.
constexpr int LIST_MSEC = 2000;
// A cancel after a failure gets at least this long, even where the job's deadline has passed.
constexpr auto CANCEL_WAIT = std::chrono::seconds(5);
// Our job, looked for by name where its id was lost, was made no earlier than this before the
// request went out (the server's clock may step a little).
constexpr int CLOCK_SLACK_SECONDS = 2;

Deadline deadline_in(Clock::duration wait) {
    return {Clock::now() + wait};
}

using Request = Ipp;

Request new_request(ipp_op_t op, const std::string& uri) {
    Request r(ippNewRequest(op));
    ippAddString(r.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(r.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return r;
}

void ask_for(ipp_t* request, std::initializer_list<const char*> names) {
    std::vector<const char*> list(names);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(list.size()), nullptr, list.data());
}

std::vector<std::string> strings_of(ipp_attribute_t* attr) {
    std::vector<std::string> out;
    for (int i = 0; attr && i < ippGetCount(attr); ++i)
        if (const char* s = ippGetString(attr, i, nullptr))
            out.emplace_back(s);
    return out;
}

std::string string_of(ipp_t* ipp, const char* name) {
    const char* s = ippGetString(ippFindAttribute(ipp, name, IPP_TAG_ZERO), 0, nullptr);
    return s ? s : "";
}

std::optional<int> integer_of(ipp_t* ipp, const char* name, ipp_tag_t tag) {
    ipp_attribute_t* attr = ippFindAttribute(ipp, name, tag);
    if (!attr)
        return std::nullopt;
    return ippGetInteger(attr, 0);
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
        std::vector<DestName> all;
        for (int i = 0; i < n_; ++i)
            all.push_back({dests_[i].name, dests_[i].instance != nullptr});
        return queue_names(all);
    }
    // The user's lpoptions default, else the server's (libcups has merged them).
    std::string default_name() const {
        for (int i = 0; i < n_; ++i)
            if (dests_[i].is_default)
                return dests_[i].name;
        return {};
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
using Info = std::unique_ptr<cups_dinfo_t, InfoFree>;

// The queue as the server holds it now.
struct Queue {
    std::string uri;      // ipp://localhost/printers/NAME (or /classes/ for a class)
    std::string resource; // the path requests about it are posted to
    int state = 0;
    std::vector<std::string> reasons;
    std::string message;
    bool accepting = true;
    std::vector<std::string> members; // a class's printers
};

std::optional<std::string> queue_uri(const std::string& name, bool is_class, Queue& queue) {
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         is_class ? "/classes/%s" : "/printers/%s",
                         name.c_str()) != HTTP_URI_STATUS_OK)
        return "The printer name " + shown_name(name) + " is too long for CUPS.";
    char scheme[32], user[256], host[256], resource[HTTP_MAX_URI];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_NONE, uri, scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return "The printer name " + shown_name(name) + " cannot be given to CUPS.";
    queue.uri = uri;
    queue.resource = resource;
    return std::nullopt;
}

// One Get-Printer-Attributes, the first request of a job: it also tells a server that answers
// with a redirect, a password request or garbage from one that prints, before libcups's own
// calls (which follow redirects) are trusted with the connection.
Result<Queue> read_queue(const Connection& http, const std::string& name) {
    Queue queue;
    if (auto bad = queue_uri(name, false, queue))
        return Failure{*bad};
    Request request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, queue.uri);
    ask_for(request.get(), {"printer-state", "printer-state-reasons", "printer-state-message",
                            "printer-is-accepting-jobs", "member-names", "printer-type"});
    Answer answer = ask(http, request.get(), "/", shown_name(name));
    if (!answer)
        return Failure{answer.failure};
    ipp_t* got = answer.ipp.get();
    queue.state = integer_of(got, "printer-state", IPP_TAG_ENUM).value_or(0);
    queue.reasons = strings_of(ippFindAttribute(got, "printer-state-reasons", IPP_TAG_KEYWORD));
    queue.message = string_of(got, "printer-state-message");
    if (ipp_attribute_t* a = ippFindAttribute(got, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        queue.accepting = ippGetBoolean(a, 0) != 0;
    queue.members = strings_of(ippFindAttribute(got, "member-names", IPP_TAG_NAME));
    const int type = integer_of(got, "printer-type", IPP_TAG_ENUM).value_or(0);
    if (type & CUPS_PRINTER_CLASS || !queue.members.empty())
        queue_uri(name, true, queue);
    return queue;
}

// A queue that is stopped keeps a job without printing it; the user would wait in vain.
std::optional<std::string> refuses_now(const Queue& queue, const std::string& name) {
    if (queue.state == IPP_PSTATE_STOPPED) {
        const std::string why = stop_reason(queue.message, queue.reasons);
        return "The printer " + shown_name(name) + " is stopped" + (why.empty() ? "" : ": " + why) +
               ".";
    }
    if (!queue.accepting)
        return "The printer " + shown_name(name) + " is not accepting jobs.";
    return std::nullopt;
}

// One destination made here for libcups's capability calls, naming the queue by its URI, so no
// listing of the server (whose redirects libcups would follow without end) is needed.
class OneDest {
  public:
    OneDest(const std::string& name, const std::string& uri)
        : n_(cupsAddDest(name.c_str(), nullptr, 0, &dest_)) {
        if (n_ == 1)
            dest_->num_options = cupsAddOption("printer-uri-supported", uri.c_str(),
                                               dest_->num_options, &dest_->options);
    }
    ~OneDest() { cupsFreeDests(n_, dest_); }
    OneDest(const OneDest&) = delete;
    OneDest& operator=(const OneDest&) = delete;
    cups_dest_t* get() const { return n_ == 1 ? dest_ : nullptr; }

  private:
    cups_dest_t* dest_ = nullptr;
    int n_ = 0;
};

// Where the paper offer is read: the queue itself, or for a class the first of its members (in
// the class's order) that accepts jobs and is not stopped, since a class lists no media of its
// own and CUPS hands the job to a ready member, usually that one.
Result<std::pair<std::string, Queue>> offering_queue(const Connection& http,
                                                     const std::string& name, const Queue& queue) {
    if (queue.members.empty())
        return std::pair{name, queue};
    for (const std::string& member : queue.members) {
        auto q = read_queue(http, member);
        if (!q && http.deadline().passed)
            return q.failure();
        if (q && !refuses_now(*q, member))
            return std::pair{member, *q};
    }
    return Failure{"The printer class " + shown_name(name) +
                   " has no printer that takes jobs now."};
}

// The sizes' names as a person reads them ("Envelope #10", "US Letter"), from libcups's
// catalogue and the printer's own strings; only a refusal needs them, so only a refusal
// fetches the strings. libcups keys its sizes without margins with "_borderless", which its
// catalogue does not know, and adds "(Borderless)" to the name; neither matters for a refusal.
void name_sizes(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterOffer& offer) {
    constexpr std::string_view BORDERLESS = "_borderless";
    for (MediaSize& m : offer.media) {
        std::string name = m.name;
        if (name.size() > BORDERLESS.size() &&
            name.compare(name.size() - BORDERLESS.size(), BORDERLESS.size(), BORDERLESS) == 0)
            name.resize(name.size() - BORDERLESS.size());
        cups_size_t size{};
        if (name.size() >= sizeof size.media)
            continue;
        std::memcpy(size.media, name.c_str(), name.size() + 1);
        size.width = m.width;
        size.length = m.length;
        size.left = size.right = size.top = size.bottom = 1;
        if (const char* label =
                cupsLocalizeDestMedia(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            m.label = label;
    }
}

PrinterOffer offer_of(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
    PrinterOffer offer;
    const int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        const char* label =
            cupsLocalizeDestMedia(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
        offer.media.push_back({size.media, size.width, size.length, label ? label : ""});
    }
    for (const std::string& name :
         strings_of(cupsFindDestSupported(http, dest, info, CUPS_MEDIA))) {
        const bool min = name.rfind("custom_min_", 0) == 0;
        if (!min && name.rfind("custom_max_", 0) != 0)
            continue;
        const pwg_media_t* pwg = pwgMediaForPWG(name.c_str());
        if (!pwg)
            continue;
        (min ? offer.custom_min : offer.custom_max) = {name, pwg->width, pwg->length, {}};
    }
    offer.custom = !offer.custom_min.name.empty() && !offer.custom_max.name.empty();
    offer.sources = strings_of(cupsFindDestSupported(http, dest, info, CUPS_MEDIA_SOURCE));
    if (ipp_attribute_t* res = cupsFindDestDefault(http, dest, info, "printer-resolution")) {
        ipp_res_t units = IPP_RES_PER_INCH;
        int y = 0;
        const int x = ippGetResolution(res, 0, &y, &units);
        offer.dpi_x = dpi_of(x, units == IPP_RES_PER_CM);
        offer.dpi_y = dpi_of(y, units == IPP_RES_PER_CM);
    }
    return offer;
}

// The job's options: paper and source (the source also inside `media`, where PPD queues read
// it), and the landscape turn of the page.
int job_options(const JobChoice& job, cups_option_t** options) {
    const std::string size =
        job.media.empty() ? custom_media_name(job.width, job.length) : job.media;
    int n = cupsAddOption(CUPS_MEDIA, media_option(size, job.source).c_str(), 0, options);
    if (!job.source.empty())
        n = cupsAddOption(CUPS_MEDIA_SOURCE, job.source.c_str(), n, options);
    return cupsAddOption(CUPS_ORIENTATION, CUPS_ORIENTATION_LANDSCAPE, n, options);
}

// What the job needs to be found again: the queue, its name and when it was asked for.
struct JobTrace {
    const Queue& queue;
    std::string title;
    std::time_t asked_at = 0;
};

Deadline cancel_deadline(const Deadline& job) {
    return {std::max(job.end, Clock::now() + CANCEL_WAIT)};
}

void cancel_on(const Connection& http, const Queue& queue, int job_id) {
    Request request = new_request(IPP_OP_CANCEL_JOB, queue.uri);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ask(http, request.get(), queue.resource);
}

// Cancels on a fresh connection: the job's own may be broken by now. Without the job's id,
// our not-completed jobs of its name made since it was asked for are the ones.
void cancel(const Deadline& job_deadline, const JobTrace& trace, std::optional<int> job_id) {
    Deadline deadline = cancel_deadline(job_deadline);
    const Connection http(deadline, CONNECT_MSEC);
    if (!http)
        return;
    if (job_id) {
        cancel_on(http, trace.queue, *job_id);
        return;
    }
    Request request = new_request(IPP_OP_GET_JOBS, trace.queue.uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    ippAddBoolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
    ask_for(request.get(), {"job-id", "job-name", "time-at-creation"});
    const Answer answer = ask(http, request.get(), trace.queue.resource);
    if (!answer)
        return;
    std::vector<int> ours;
    int id = 0, at = 0;
    std::string name;
    for (ipp_attribute_t* a = ippFirstAttribute(answer.ipp.get());;
         a = ippNextAttribute(answer.ipp.get())) {
        const char* attr = a ? ippGetName(a) : nullptr;
        if (!attr) { // a job's attributes end at a separator or the answer's end
            if (id > 0 && name == trace.title && at >= trace.asked_at - CLOCK_SLACK_SECONDS)
                ours.push_back(id);
            id = at = 0;
            name.clear();
            if (!a)
                break;
            continue;
        }
        if (std::strcmp(attr, "job-id") == 0)
            id = ippGetInteger(a, 0);
        else if (std::strcmp(attr, "time-at-creation") == 0)
            at = ippGetInteger(a, 0);
        else if (std::strcmp(attr, "job-name") == 0)
            name = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    }
    for (int job : ours)
        cancel_on(http, trace.queue, job);
}

// Where the answer to Send-Document was lost after the whole document went out: whether the
// server has it all the same (the job past receiving, with bytes of its own).
bool job_has_document(const Deadline& job_deadline, const Queue& queue, int job_id) {
    Deadline deadline = cancel_deadline(job_deadline);
    const Connection http(deadline, CONNECT_MSEC);
    if (!http)
        return false;
    Request request = new_request(IPP_OP_GET_JOB_ATTRIBUTES, queue.uri);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ask_for(request.get(), {"job-state", "job-state-reasons", "job-k-octets"});
    const Answer answer = ask(http, request.get(), queue.resource);
    if (!answer)
        return false;
    const int state = integer_of(answer.ipp.get(), "job-state", IPP_TAG_ENUM).value_or(0);
    const int k_octets = integer_of(answer.ipp.get(), "job-k-octets", IPP_TAG_INTEGER).value_or(0);
    for (const std::string& reason :
         strings_of(ippFindAttribute(answer.ipp.get(), "job-state-reasons", IPP_TAG_KEYWORD)))
        if (reason == "job-incoming" || reason == "job-data-insufficient")
            return false;
    if (state == IPP_JSTATE_COMPLETED || state == IPP_JSTATE_PROCESSING)
        return true;
    return (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD) && k_octets > 0;
}

// Create-Job, then the document in one Send-Document; any failure cancels the job.
std::optional<std::string> send(const Connection& http, const Queue& queue, const JobChoice& job,
                                const std::string& printer, const std::string& title,
                                const std::string& pdf) {
    Request create = new_request(IPP_OP_CREATE_JOB, queue.uri);
    ippAddString(create.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    cups_option_t* options = nullptr;
    const int n = job_options(job, &options);
    cupsEncodeOptions2(create.get(), n, options, IPP_TAG_JOB);
    cupsFreeOptions(n, options);
    const JobTrace trace{queue, title, std::time(nullptr)};
    const Answer created = ask(http, create.get(), queue.resource, printer);
    if (created.refused()) // nothing was made
        return created.failure;
    const std::optional<int> job_id =
        created ? created_job_id(integer_of(created.ipp.get(), "job-id", IPP_TAG_INTEGER))
                : std::nullopt;
    if (!job_id) {
        cancel(http.deadline(), trace, std::nullopt);
        return created
                   ? "The CUPS print server " + server_name() + " did not say which job it made."
                   : created.failure;
    }

    Request doc = new_request(IPP_OP_SEND_DOCUMENT, queue.uri);
    ippAddInteger(doc.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *job_id);
    ippAddString(doc.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                 title.c_str());
    ippAddString(doc.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 CUPS_FORMAT_PDF);
    ippAddBoolean(doc.get(), IPP_TAG_OPERATION, "last-document", 1);
    const Answer sent = ask_with_document(http, doc.get(), queue.resource, printer, pdf);
    if (sent)
        return std::nullopt;
    if (sent.document_sent && !sent.ipp && job_has_document(http.deadline(), queue, *job_id))
        return std::nullopt;
    cancel(http.deadline(), trace, job_id);
    return sent.failure;
}

} // namespace

bool CupsPrintSystem::server_answers() {
    Deadline deadline = deadline_in(std::chrono::milliseconds(LIST_MSEC));
    return static_cast<bool>(Connection(deadline, LIST_MSEC));
}

PrinterList CupsPrintSystem::get_printers() {
    Deadline deadline = deadline_in(std::chrono::milliseconds(LIST_MSEC));
    const Connection http(deadline, LIST_MSEC);
    if (!http)
        return {{}, {}, no_server_words()};
    // The two requests libcups's listing makes, first each once on their own: a server that
    // redirects, asks for a password or answers garbage is told apart before libcups's listing
    // (which follows redirects without end) runs.
    for (ipp_op_t op : {IPP_OP_CUPS_GET_DEFAULT, IPP_OP_CUPS_GET_PRINTERS}) {
        Request request(ippNewRequest(op));
        ask_for(request.get(), {"printer-name"});
        const Answer answer = ask(http, request.get(), "/");
        if (!answer &&
            !(answer.refused() && ippGetStatusCode(answer.ipp.get()) == IPP_STATUS_ERROR_NOT_FOUND))
            return {{}, {}, answer.failure};
    }
    const Dests dests(http.get());
    if (deadline.passed)
        return {{}, {}, transport_words(http, httpGetStatus(http.get()))};
    return {dests.names(), dests.default_name(), {}};
}

PrintOutcome CupsPrintSystem::print(const Block& block, const Envelope& env,
                                    const std::string& printer) {
    if (!holds_no_nul(printer))
        return Failure{"The printer name is invalid."};
    Deadline deadline = deadline_in(JOB_WAIT);
    const Connection http(deadline, CONNECT_MSEC);
    if (!http)
        return Failure{no_server_words()};
    auto queue = read_queue(http, printer);
    if (!queue)
        return queue.failure();
    if (auto refused = refuses_now(*queue, printer))
        return Failure{*refused};
    auto offering = offering_queue(http, printer, *queue);
    if (!offering)
        return offering.failure();
    const OneDest dest(offering->first, offering->second.uri);
    Info info(dest.get() ? cupsCopyDestInfo(http.get(), dest.get()) : nullptr);
    if (!info)
        return Failure{deadline.passed || httpGetStatus(http.get()) != HTTP_STATUS_OK
                           ? transport_words(http, httpGetStatus(http.get()))
                           : "What the printer " + shown_name(offering->first) +
                                 " offers could not be read."};

    // Everything is decided and drawn before the job exists, so a refusal leaves nothing.
    PrinterOffer offer = offer_of(http.get(), dest.get(), info.get());
    auto job = choose_job(offer, env);
    if (!job) {
        name_sizes(http.get(), dest.get(), info.get(), offer);
        return choose_job(offer, env).failure();
    }
    auto page = envelope_page(block, env, job->dpi_x, job->dpi_y);
    if (!page)
        return page.failure();
    auto pdf = pages_.pdf(*page);
    if (!pdf)
        return pdf.failure();
    if (auto failed = send(http, *queue, *job, shown_name(printer), page->title, *pdf))
        return Failure{*failed};
    if (job->source.empty())
        return Sent{"it has no manual feed; the envelope is taken from its default source"};
    return Sent{};
}

} // namespace posquill
