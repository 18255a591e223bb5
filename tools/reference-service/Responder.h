// Writes an endpoint's answer into the server's response, misbehaving as the fault says.
#pragma once

#include <httplib.h>

#include <cstddef>

#include "Answer.h"
#include "Scenario.h"
#include "StopSignal.h"

namespace refservice {

class Responder {
  public:
    // `release` lets the requests held until released go on.
    Responder(StopSignal& stop, StopSignal& release) : FStop(stop), FRelease(release) {}
    void Send(const Answer& answer, const Fault& fault, httplib::Response& response);
    // A refusal: the status with a short XML body.
    static Answer Refusal(int status);

  private:
    // Waits until the held requests are released; false when the service stopped first.
    bool WaitForRelease();
    static void SendDropped(const Answer& answer, httplib::Response& response);
    static void SendUncompressed(Answer answer, httplib::Response& response);
    void SendDribbled(const Answer& answer, const Fault& fault, httplib::Response& response);
    static void SendHuge(const Answer& answer, std::size_t size, httplib::Response& response);
    static void SendGzipBomb(const Answer& answer, std::size_t inflated,
                             httplib::Response& response);

    StopSignal& FStop;
    StopSignal& FRelease;
};

}  // namespace refservice
