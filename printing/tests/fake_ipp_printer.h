/*
 * Turns an HTTP POST into one IPP answer: the body is parsed, the printer is taken from the
 * request's printer-uri, and a switch on the operation reads or changes the printers and jobs held
 * in memory. A test puts printers in with add(), lets the client talk to the port, then compares
 * copies of the stored jobs and operation codes. Server threads and the test thread share that
 * state under one mutex, and a condition variable lets the test keep status requests waiting. A
 * job goes through create, send and status requests, and stays in the list once finished or
 * cancelled.
 */
#pragma once
// A print server on 127.0.0.1 that speaks IPP over HTTP well enough for the program's CUPS client: it
// lists its printers, answers their attributes (resolution, default media with margins, the formats they
// take), keeps every job it is sent with its document bytes, and plays a scripted list of job states, one
// per status request, the last one repeating. Requests and answers are read and written with libcups's own
// ippReadIO / ippWriteIO. The listener is the common loopback one over plain HTTP, as CUPS on the LAN answers.

#include <httplib.h>

#include <cups/cups.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/testing/loopback_https_service.h"

namespace tesvar::testing {

class FakeIppPrinter : public LoopbackHttpsService {
public:
    struct Printer {
        std::string name;
        std::string info;
        int dpi = 203;
        // The default is 72.08 mm, which at 203 dpi is 72.08 / 25.4 × 203, about 576 dots. The
        // margins below use the same unit.
        int xDimension = 7208;  // hundredths of a millimetre
        int yDimension = 0;     // 0: a roll without a set length
        int left = 0, right = 0, top = 0, bottom = 0;
        bool pwgRaster = true;
        // Must hold at least one state, since the lookup clamps its index to size() - 1. With this
        // default the first poll answers processing, and the second and later ones completed.
        std::vector<int> states{IPP_JSTATE_PROCESSING, IPP_JSTATE_COMPLETED};
    };
    struct Job {
        int id = 0;
        std::string printer;
        std::string name;
        std::string media;
        std::string scaling;
        std::string format;
        std::string data;
        // Status answers given so far, and so also the index of the next state to play.
        int polls = 0;
        bool cancelled = false;
    };

    FakeIppPrinter() : LoopbackHttpsService({}, "fake IPP printer", {.tls = false}) {
        // The pattern takes any path, because the target printer is read from the IPP message and
        // not from the HTTP path.
        server().Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        // Comes after the route is set: from here on requests can arrive on other threads.
        start();
    }
    // The handlers read this object's members: the listener stops before they go.
    ~FakeIppPrinter() override { stop(); }

    void add(Printer p) {
        std::lock_guard lock(mutex_);
        // A second printer of the same name replaces the first. std::move is just a cast here, so
        // p.name is still whole when it is used as the key.
        printers_[p.name] = std::move(p);
    }
    // Returns a copy, so a test can walk through it while requests keep changing the list.
    std::vector<Job> jobs() const {
        std::lock_guard lock(mutex_);
        return jobs_;
    }
    std::vector<int> operations() const {
        std::lock_guard lock(mutex_);
        return operations_;
    }
    // Blocks status answers of this printer until release() (a job that never ends).
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Several status requests may be waiting, so all are woken, and after the lock is gone so
        // that they can take it at once.
        changed_.notify_all();
    }

private:
    struct Reader {
        const std::string* body;
        std::size_t offset = 0;
    };
    // Hands out at most what is left of the body, and 0 once it is used up, so a truncated message
    // ends the parse instead of reading past the string.
    static ssize_t readBody(void* context, ipp_uchar_t* buffer, size_t bytes) {
        auto* r = static_cast<Reader*>(context);
        const std::size_t n = std::min(bytes, r->body->size() - r->offset);
        std::memcpy(buffer, r->body->data() + r->offset, n);
        r->offset += n;
        return ssize_t(n);
    }
    static ssize_t writeBody(void* context, ipp_uchar_t* buffer, size_t bytes) {
        static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(buffer), bytes);
        return ssize_t(bytes);
    }
    static std::string text(ipp_t* ipp, const char* name) {
        // IPP_TAG_ZERO matches any value type, which suits attributes such as media that may come
        // as a keyword or a name. A missing or non-text attribute gives "".
        ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
        const char* v = a ? ippGetString(a, 0, nullptr) : nullptr;
        return v ? v : "";
    }
    static std::string printerOf(ipp_t* request) {
        const std::string uri = text(request, "printer-uri");
        char scheme[32], user[64], host[256], resource[1024];
        int port = 0;
        httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                        &port, resource, sizeof resource);
        // A resource of /printers/Roll gives "Roll"; any other path gives "", which is then looked
        // up like a name.
        const std::string path = resource;
        const std::string prefix = "/printers/";
        return path.starts_with(prefix) ? path.substr(prefix.size()) : "";
    }
    void describe(ipp_t* response, const Printer& p) const {
        const std::string uri = "ipp://127.0.0.1:" + std::to_string(port()) + "/printers/" + p.name;
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, p.name.c_str());
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, p.info.c_str());
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, "Fake Roll");
        ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, "counter");
        ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
        ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
        ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "printer-type", CUPS_PRINTER_LOCAL);
        ippAddResolution(response, IPP_TAG_PRINTER, "printer-resolution-default", IPP_RES_PER_INCH, p.dpi, p.dpi);
        ipp_t* size = ippNew();
        ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", p.xDimension);
        // A roll leaves y-dimension out altogether instead of sending 0.
        if (p.yDimension > 0) ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", p.yDimension);
        ipp_t* col = ippNew();
        ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
        ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-left-margin", p.left);
        ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-right-margin", p.right);
        ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-top-margin", p.top);
        ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-bottom-margin", p.bottom);
        ippAddCollection(response, IPP_TAG_PRINTER, "media-col-default", col);
        // ippAddCollection keeps its own reference to the collection, so these calls drop just the
        // local ones and the response stays whole.
        ippDelete(size);
        ippDelete(col);
        std::vector<const char*> formats{"application/pdf"};
        if (p.pwgRaster) formats.push_back("image/pwg-raster");
        ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", int(formats.size()),
                      nullptr, formats.data());
    }

    void answer(const httplib::Request& req, httplib::Response& res) {
        Reader reader{&req.body};
        ipp_t* request = ippNew();
        // IPP_STATE_DATA means the attributes were read to their end; document bytes may still
        // follow in the body. HTTP 400 is for unreadable messages, while an IPP error travels as a
        // status inside an ordinary HTTP answer.
        if (ippReadIO(&reader, readBody, 1, nullptr, request) != IPP_STATE_DATA) {
            ippDelete(request);
            res.status = 400;
            return;
        }
        ipp_t* response = ippNewResponse(request);
        const int op = ippGetOperation(request);
        const std::string printer = printerOf(request);
        std::unique_lock lock(mutex_);
        // Recorded before the switch, so refused operations count too, and a held status request
        // is already visible to the test while it waits.
        operations_.push_back(op);
        const auto found = printers_.find(printer);
        auto jobOf = [&]() -> Job* {
            ipp_attribute_t* a = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER);
            // A missing job-id reads as 0, which matches no job since ids start at 1.
            const int id = a ? ippGetInteger(a, 0) : 0;
            for (auto& j : jobs_)
                if (j.id == id) return &j;
            return nullptr;
        };
        switch (op) {
            case IPP_OP_CUPS_GET_PRINTERS:
                for (const auto& [name, p] : printers_) {
                    // Starts a new attribute group, without which the attributes of two printers
                    // would run together.
                    ippAddSeparator(response);
                    describe(response, p);
                }
                break;
            case IPP_OP_CUPS_GET_DEFAULT: ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND); break;
            case IPP_OP_GET_PRINTER_ATTRIBUTES:
                if (found == printers_.end())
                    ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
                else
                    describe(response, found->second);
                break;
            case IPP_OP_CREATE_JOB: {
                if (found == printers_.end()) {
                    ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
                    break;
                }
                Job job;
                // Jobs are never removed, so the size plus one is a fresh id, counted across all
                // printers: the third job gets 3.
                job.id = int(jobs_.size()) + 1;
                job.printer = printer;
                job.name = text(request, "job-name");
                job.media = text(request, "media");
                job.scaling = text(request, "print-scaling");
                jobs_.push_back(job);
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job.id);
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
                break;
            }
            case IPP_OP_SEND_DOCUMENT:
                if (Job* job = jobOf()) {
                    job->format = text(request, "document-format");
                    // The document is what follows the encoded IPP message in the body. The min
                    // keeps the start within the body, as substr throws beyond its end.
                    job->data = req.body.substr(std::min(req.body.size(), ippLength(request)));
                    ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job->id);
                } else {
                    ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
                }
                break;
            case IPP_OP_CANCEL_JOB:
                // Just marks the job; later status requests go on playing the scripted states.
                if (Job* job = jobOf()) job->cancelled = true;
                break;
            case IPP_OP_GET_JOB_ATTRIBUTES: {
                // Waiting gives up the mutex, so other requests and release() get through
                // meanwhile.
                changed_.wait(lock, [this] { return !held_; });
                // Looked up after the wait because a job created meanwhile may have moved the
                // vector's elements. The map iterator found stays valid when printers are added.
                Job* job = jobOf();
                if (!job || found == printers_.end()) {
                    ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
                    break;
                }
                const auto& states = found->second.states;
                // With two states, polls 0, 1 and 2 pick the entries 0, 1 and 1.
                const int state = states[std::min<std::size_t>(std::size_t(job->polls), states.size() - 1)];
                ++job->polls;
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", state);
                break;
            }
            default: ippSetStatusCode(response, IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED);
        }
        // What follows works on this request's own objects, so the shared state is no longer
        // needed.
        lock.unlock();
        std::string out;
        // ippWriteIO carries on from the message's state; idle makes it begin with the header.
        ippSetState(response, IPP_STATE_IDLE);
        ippWriteIO(&out, writeBody, 1, nullptr, response);
        ippDelete(response);
        ippDelete(request);
        res.set_content(out, "application/ipp");
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::map<std::string, Printer> printers_;
    std::vector<Job> jobs_;
    std::vector<int> operations_;
};

}  // namespace tesvar::testing
