// Talking to a CUPS server within a deadline: a connection whose every wait ends by it, one
// request with one answer (no retry, no redirect followed, no password asked), and the words
// for whatever went wrong. Only the CUPS print system uses it.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace posquill {

using Clock = std::chrono::steady_clock;

// The one end by which a job (or the start-up's printer list) is done waiting.
struct Deadline {
    Clock::time_point end;
    bool passed = false; // a wait ended because the deadline had come
    // Milliseconds left, at most `cap`, at least 1 (a wait of 0 would mean "forever").
    int msec_left(int cap) const;
};

// A connection to cupsServer(): connected within `connect_msec` (and the deadline), and every
// wait on it ends by the deadline.
class Connection {
  public:
    Connection(Deadline& deadline, int connect_msec);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    explicit operator bool() const { return http_ != nullptr; }
    http_t* get() const { return http_; }
    Deadline& deadline() const { return deadline_; }

  private:
    Deadline& deadline_;
    int cancel_ = 0; // nothing cancels the connection's setup but its own wait
    http_t* http_ = nullptr;
};

struct IppFree {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

// An answer, or the words for why there is none (then `ipp` is null), or for the refusal it
// carries (then `ipp` holds it, its status above the successful ones).
struct Answer {
    Ipp ipp;
    std::string failure;
    bool document_sent = false; // the whole document went out (a request with one)
    bool refused() const { return ipp && !failure.empty(); }
    explicit operator bool() const { return failure.empty(); }
};

// Sends `request` (kept by the caller) to `resource` and reads the answer: once, never
// following a redirect or asking for a password. A refusal names `printer` (as shown).
Answer ask(const Connection& http, ipp_t* request, const std::string& resource,
           const std::string& printer = {});

// A request whose document follows: once the request is sent the document streams, then the
// answer is read. The answer is that of this request alone, never one left from an earlier.
Answer ask_with_document(const Connection& http, ipp_t* request, const std::string& resource,
                         const std::string& printer, std::string_view document);

// The words for a connection that could not be made or an answer that did not come.
std::string no_server_words();
std::string transport_words(const Connection& http, http_status_t status);
// Plain words for an IPP refusal; `printer` as messages show it.
std::string refusal_words(ipp_status_t status, const std::string& printer);

// The CUPS server's name as messages show it.
std::string server_name();

// Makes every password request of this thread fail at once and be remembered, so no prompt
// ever waits on a terminal; Kerberos and the local certificate still work, since libcups uses
// them without asking.
void decline_passwords();
// Whether libcups asked for a password since the last call (and forgets it).
bool password_was_asked();

} // namespace posquill
