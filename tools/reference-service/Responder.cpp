#include "Responder.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace refservice {

Answer Responder::Refusal(int status) {
    const std::string text =
        status == 401 ? "Unauthorized" : "Refused with status " + std::to_string(status);
    return ErrorAnswer(status, text);
}

void Responder::Send(const Answer& original, const Fault& fault, httplib::Response& response) {
    if (fault.NeverAnswer) {
        FStop.WaitUntilStopped();
        response.status = 503;
        return;
    }
    if (fault.DelayMs > 0 && !FStop.WaitFor(std::chrono::milliseconds(fault.DelayMs))) {
        response.status = 503;
        return;
    }
    Answer answer = fault.Status != 0 ? Refusal(fault.Status) : original;
    if (fault.MalformedBody) answer.Body = "<config><releases><release><name>broken";
    if (fault.DropConnection) return SendDropped(answer, response);
    if (fault.DribbleMs > 0) return SendDribbled(answer, fault.DribbleMs, response);
    if (fault.Uncompressed) return SendUncompressed(std::move(answer), response);
    response.status = answer.Status;
    if (!answer.Location.empty()) response.set_header("Location", answer.Location);
    response.set_content(answer.Body, answer.ContentType.c_str());
}

// Announces the whole length, sends half, then fails the provider so the server closes.
void Responder::SendDropped(const Answer& answer, httplib::Response& response) {
    auto body =
        std::make_shared<std::string>(answer.Body.empty() ? std::string(64, 'x') : answer.Body);
    response.status = answer.Status;
    response.set_content_provider(body->size(), answer.ContentType,
                                  [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      const std::size_t half = body->size() / 2;
                                      if (offset >= half) return false;
                                      sink.write(body->data() + offset, half - offset);
                                      return true;
                                  });
}

// A body of announced length from a provider: the server compresses only bodies it holds.
void Responder::SendUncompressed(Answer answer, httplib::Response& response) {
    auto body = std::make_shared<std::string>(std::move(answer.Body));
    response.status = answer.Status;
    response.set_content_provider(body->size(), answer.ContentType,
                                  [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      sink.write(body->data() + offset, body->size() - offset);
                                      return true;
                                  });
}

void Responder::SendDribbled(const Answer& answer, int gapMs, httplib::Response& response) {
    auto body = std::make_shared<std::string>(answer.Body);
    response.status = answer.Status;
    response.set_content_provider(
        body->size(), answer.ContentType,
        [this, body, gapMs](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (!FStop.WaitFor(std::chrono::milliseconds(gapMs))) return false;
            const std::size_t piece = std::min<std::size_t>({length, 16, body->size() - offset});
            sink.write(body->data() + offset, piece);
            return true;
        });
}

}  // namespace refservice
