// One request, one answer, within the deadline; and the words for every way that fails.
#include "cups_talk.h"

#include <algorithm>
#include <cerrno>

#include "print_command.h"

namespace posquill {

namespace {

// How often a wait for an answer checks the deadline.
constexpr double WAIT_STEP_SECONDS = 0.5;
// The document goes out in pieces of this size; a 150 KiB PDF is written as 64, 64 and 22 KiB.
constexpr std::size_t WRITE_CHUNK = 64 * 1024;

// This is set by decline and read and cleared by password_was_asked. Each thread keeps its own,
// matching decline_passwords, which acts on the calling thread.
thread_local bool password_asked = false;

// libcups calls this whenever a wait on the connection has gone WAIT_STEP_SECONDS without data.
// Returning 0 ends that wait and 1 keeps it going. It also records `passed`, so transport_words
// can tell a deadline that came apart from other failures.
int keep_waiting(http_t*, void* data) {
    auto* deadline = static_cast<Deadline*>(data);
    deadline->passed = Clock::now() >= deadline->end;
    return deadline->passed ? 0 : 1;
}

// This is the password callback: it gives libcups no password, so the request fails at once
// instead of prompting. The flag lets the failure be reported as a password request.
const char* decline(const char*, http_t*, const char*, const char*, void*) {
    password_asked = true;
    return nullptr;
}

std::string server_says(std::string_view what) {
    return "The CUPS print server " + server_name() + " " + std::string(what);
}

// The answer read after a request went out, or why there is none or what it refuses.
Answer answer_of(const Connection& http, const std::string& resource, const std::string& printer) {
    // cupsGetResponse gives null when no IPP answer could be read; the connection's HTTP status
    // then explains why.
    Ipp response(cupsGetResponse(http.get(), resource.c_str()));
    if (!response)
        return {nullptr, transport_words(http, httpGetStatus(http.get()))};
    const ipp_status_t status = ippGetStatusCode(response.get());
    // The successful IPP codes run up to OK_CONFLICTING. Anything above is a refusal, and the
    // response is kept with the words so Answer::refused() holds.
    if (status > IPP_STATUS_OK_CONFLICTING)
        return {std::move(response), refusal_words(status, printer)};
    return {std::move(response), {}};
}

} // namespace

// For example, 2300 ms left with a cap of 1000 gives 1000, and 300 ms left gives 300. A deadline
// already past gives 1, never 0 or less.
int Deadline::msec_left(int cap) const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 1, cap));
}

// Passwords are declined before connecting, so nothing during setup can prompt. The blocking
// connect waits at most the smaller of `connect_msec` and what remains of the deadline. After
// that, every wait is checked by keep_waiting every half second.
Connection::Connection(Deadline& deadline, int connect_msec) : deadline_(deadline) {
    decline_passwords();
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         deadline_.msec_left(connect_msec), &cancel_);
    if (http_)
        httpSetTimeout(http_, WAIT_STEP_SECONDS, keep_waiting, &deadline_);
}

// A failed connect leaves `http_` null, so there is nothing to close.
Connection::~Connection() {
    if (http_)
        httpClose(http_);
}

void decline_passwords() {
    cupsSetPasswordCB2(decline, nullptr);
}

// This reads and clears the flag, so an ask that starts by calling it counts only the password
// requests of its own exchange.
bool password_was_asked() {
    const bool asked = password_asked;
    password_asked = false;
    return asked;
}

// As the user named it: a socket's path, else the host with its port where that is not
// IPP's own (cupsServer() keeps the port apart).
std::string server_name() {
    // A path starting with '/' is a local socket and gets no port. Host "printhost" on port 8631
    // shows as "printhost:8631"; on port 631 it shows as just "printhost".
    const char* name = cupsServer();
    if (!name)
        return "(none)";
    std::string shown = name;
    if (name[0] != '/' && ippPort() != IPP_PORT)
        shown += ":" + std::to_string(ippPort());
    return shown_name(shown);
}

std::string no_server_words() {
    return server_says("does not answer.");
}

std::string transport_words(const Connection& http, http_status_t status) {
    // The flag is read first so it is cleared even when the deadline case returns. The deadline is
    // tested before the status, since a wait cut short leaves whatever status libcups had.
    const bool asked = password_was_asked();
    if (http.deadline().passed)
        return server_says("stopped answering.");
    if (asked || status == HTTP_STATUS_UNAUTHORIZED ||
        status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED)
        return server_says("asks for a password, which Posquill cannot give.");
    if (status == HTTP_STATUS_FORBIDDEN)
        return server_says("refused the request (forbidden).");
    // The 3xx range is a redirect, which ask never follows.
    if (status >= HTTP_STATUS_MULTIPLE_CHOICES && status < HTTP_STATUS_BAD_REQUEST)
        return server_says("kept redirecting the request.");
    if (status >= HTTP_STATUS_SERVER_ERROR)
        return server_says("failed while handling the request.");
    if (status >= HTTP_STATUS_BAD_REQUEST)
        return server_says("refused the request.");
    // At this point no HTTP failure status explains the lack of an answer, so the socket's errno
    // decides.
    if (status == HTTP_STATUS_OK) // an answer, but not one in IPP
        return "The answer from " + server_name() + " was not from a print server.";
    switch (httpError(http.get())) {
    case ETIMEDOUT:
        return server_says("stopped answering.");
    case EINVAL: // what libcups reports for a status line it cannot read
        return "The answer from " + server_name() + " was not from a print server.";
    default: // EPIPE, ECONNRESET, or the connection's end in the middle of an answer
        return "The connection to the CUPS print server " + server_name() + " was lost.";
    }
}

std::string refusal_words(ipp_status_t status, const std::string& printer) {
    // An empty `printer` gives "The printer", e.g. for a refusal not tied to one named printer.
    const std::string the_printer = printer.empty() ? "The printer" : "The printer " + printer;
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return the_printer + " does not exist on the CUPS print server " + server_name() + ".";
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return the_printer + " is not accepting jobs.";
    case IPP_STATUS_ERROR_BUSY:
        return the_printer + " is busy; try again in a moment.";
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return the_printer + " does not take PDF documents.";
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
    case IPP_STATUS_ERROR_CONFLICTING:
        return the_printer + " does not take the envelope's paper, source or orientation.";
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
        return the_printer + " cannot take this job now.";
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return server_says("asks for a password, which Posquill cannot give.");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        return server_says("refused the request (forbidden).");
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
        return server_says("refused the document as too large.");
    case IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED:
        return server_says("does not take this kind of request.");
    case IPP_STATUS_ERROR_BAD_REQUEST:
        return server_says("did not understand the request.");
    default:
        // Server-error codes are grouped below the redirection codes; all other unlisted refusals
        // get the general words.
        if (status >= IPP_STATUS_ERROR_INTERNAL && status < IPP_STATUS_REDIRECTION_OTHER_SITE)
            return server_says("failed while handling the request.");
        return server_says("refused the request.");
    }
}

Answer ask(const Connection& http, ipp_t* request, const std::string& resource,
           const std::string& printer) {
    // This clears any password flag left by an earlier request.
    password_was_asked();
    // A length of 0 sends a request with no document. HTTP_STATUS_ERROR means the transport
    // failed, and the connection's own status then says how.
    const http_status_t sent = cupsSendRequest(http.get(), request, resource.c_str(), 0);
    if (sent != HTTP_STATUS_CONTINUE && sent != HTTP_STATUS_OK)
        return {nullptr, transport_words(http, sent == HTTP_STATUS_ERROR ? httpGetStatus(http.get())
                                                                         : sent)};
    return answer_of(http, resource, printer);
}

Answer ask_with_document(const Connection& http, ipp_t* request, const std::string& resource,
                         const std::string& printer, std::string_view document) {
    password_was_asked();
    // CUPS_LENGTH_VARIABLE lets the document stream without a known length. Only CONTINUE means
    // the server waits for it.
    http_status_t status =
        cupsSendRequest(http.get(), request, resource.c_str(), CUPS_LENGTH_VARIABLE);
    if (status != HTTP_STATUS_CONTINUE)
        return {nullptr,
                transport_words(http,
                                status == HTTP_STATUS_ERROR ? httpGetStatus(http.get()) : status)};
    // The loop stops at the first status other than CONTINUE. An empty document writes nothing, so
    // it still counts as sent.
    for (std::size_t at = 0; at < document.size() && status == HTTP_STATUS_CONTINUE;
         at += WRITE_CHUNK) {
        const std::size_t len = std::min(WRITE_CHUNK, document.size() - at);
        status = cupsWriteRequestData(http.get(), document.data() + at, len);
    }
    if (status == HTTP_STATUS_ERROR)
        return {nullptr, transport_words(http, httpGetStatus(http.get()))};
    Answer answer = answer_of(http, resource, printer);
    // If the server answered early with success, the IPP answer is kept but marked as a failure.
    // Answer::refused() then holds, and document_sent stays false.
    answer.document_sent = status == HTTP_STATUS_CONTINUE;
    // A server that answered before taking the whole document did not take it, whatever it said.
    if (status != HTTP_STATUS_CONTINUE && answer)
        return {std::move(answer.ipp), server_says("did not take the whole document.")};
    return answer;
}

} // namespace posquill
