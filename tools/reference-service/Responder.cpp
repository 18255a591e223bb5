/*
 * Turns an endpoint's Answer into an httplib response, bent as a Fault asks. Send first applies
 * the waits (never answer, delay, hold until release), and each of them ends the request with 503
 * when the stop signal fires first. It then swaps in a refusal or a broken body and copies the
 * headers. Last it hands off to one streaming sender, checked in a fixed order, so of those faults
 * only the first one set applies. The providers' lambdas run after Send returns, so they keep the
 * body alive through a shared_ptr or build the bytes as they go.
 */
#include "Responder.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace refservice {

namespace {

// What a huge body begins with; blanks follow to its end.
constexpr std::string_view HugeBodyStart = "<?xml version=\"1.0\"?>\n<answer>";

// Raw deflate data for blanks after what was fed before, each piece ended on a byte boundary
// (a sync flush), so that a piece may be sent again wherever blanks come before it.
class BlankDeflater {
  public:
    BlankDeflater() {
        // Window bits of -15 ask zlib for raw deflate with no header or trailer, so GzipOfHugeBody
        // writes the gzip header, CRC and length itself; the window is 2^15 bytes.
        if (deflateInit2(&FStream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            throw std::runtime_error("zlib cannot start compressing");
    }
    ~BlankDeflater() { deflateEnd(&FStream); }
    BlankDeflater(const BlankDeflater&) = delete;
    BlankDeflater& operator=(const BlankDeflater&) = delete;

    // Feeds all of data with the given flush and collects the output in 64 KiB steps. It loops
    // again whenever a step filled the buffer completely, since deflate may then hold more output.
    // Z_SYNC_FLUSH ends the piece on a byte boundary so pieces can be concatenated, and Z_FINISH
    // closes the stream.
    std::string Piece(std::string_view data, int flush) {
        std::string compressed;
        char output[1 << 16];
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        FStream.avail_in = static_cast<uInt>(data.size());
        do {
            FStream.next_out = reinterpret_cast<Bytef*>(output);
            FStream.avail_out = sizeof output;
            deflate(&FStream, flush);
            compressed.append(output, sizeof output - FStream.avail_out);
        } while (FStream.avail_out == 0);
        return compressed;
    }

  private:
    z_stream FStream{};
};

// Least significant byte first, the order of the gzip trailer fields.
void AppendLittleEndian(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The gzip form of a huge body of `inflated` bytes, about a thousandth of its size. A megabyte
// of blanks after blanks always compresses alike, so it is compressed once and repeated: even
// a bomb of gigabytes is made at once.
std::string GzipOfHugeBody(std::size_t inflated) {
    // The one-mebibyte unit of spaces that is compressed once and then repeated.
    const std::string blanks(1 << 20, ' ');
    // When inflated is smaller than the start text, only its first inflated bytes are used and
    // nothing is left for blanks.
    const std::string_view start =
        HugeBodyStart.substr(0, std::min(HugeBodyStart.size(), inflated));
    // Example: inflated = 3145728 (3 MiB) and the 30-byte start give left = 3145698, first =
    // 1048576, then left = 2097122, repeats = 1 and tail = 1048546.
    std::size_t left = inflated - start.size();
    const std::size_t first = std::min(left, blanks.size());
    left -= first;
    const std::size_t repeats = left / blanks.size();
    const std::size_t tail = left % blanks.size();

    BlankDeflater deflater;
    std::string gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    // The first megabyte is compressed together with the start, because its deflate history still
    // holds the start text; only later megabytes follow blanks alone.
    gzip += deflater.Piece(std::string(start) + blanks.substr(0, first), Z_SYNC_FLUSH);
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(start.data()), static_cast<uInt>(start.size()));
    // Extends the running CRC as if count more spaces followed, joining it with the CRC of count
    // spaces through crc32_combine.
    const auto addBlanks = [&](std::size_t count) {
        const uLong piece =
            crc32(0, reinterpret_cast<const Bytef*>(blanks.data()), static_cast<uInt>(count));
        crc = crc32_combine(crc, piece, static_cast<z_off_t>(count));
    };
    addBlanks(first);
    if (repeats > 0) {
        // Compressed once and appended repeats times, while the CRC is still extended for each
        // megabyte.
        const std::string megabyte = deflater.Piece(blanks, Z_SYNC_FLUSH);
        for (std::size_t i = 0; i < repeats; ++i) {
            gzip += megabyte;
            addBlanks(blanks.size());
        }
    }
    // The tail may be zero bytes; Z_FINISH still closes the deflate stream.
    gzip += deflater.Piece(std::string_view(blanks).substr(0, tail), Z_FINISH);
    addBlanks(tail);
    AppendLittleEndian(gzip, static_cast<std::uint32_t>(crc));
    // The trailer keeps the length modulo 2^32, so an inflated size of exactly 4 GiB records 0.
    AppendLittleEndian(gzip, static_cast<std::uint32_t>(inflated & 0xFFFFFFFFu));
    return gzip;
}

}  // namespace

// A 401 gets the text "Unauthorized"; any other status, such as 500, gets "Refused with status
// 500" passed to ErrorAnswer.
Answer Responder::Refusal(int status) {
    const std::string text =
        status == 401 ? "Unauthorized" : "Refused with status " + std::to_string(status);
    return ErrorAnswer(status, text);
}

void Responder::Send(const Answer& original, const Fault& fault, httplib::Response& response) {
    // Blocks this worker until the service stops, then sets 503.
    if (fault.NeverAnswer) {
        FStop.WaitUntilStopped();
        response.status = 503;
        return;
    }
    // WaitFor returns false when the stop came during the delay, and the normal answer is then
    // never sent.
    if (fault.DelayMs > 0 && !FStop.WaitFor(std::chrono::milliseconds(fault.DelayMs))) {
        response.status = 503;
        return;
    }
    if (fault.HoldUntilReleased && !WaitForRelease()) {
        response.status = 503;
        return;
    }
    // A fault status replaces the whole answer, body and headers included. MalformedBody then
    // overwrites whichever body results, so a refusal can carry the broken text.
    Answer answer = fault.Status != 0 ? Refusal(fault.Status) : original;
    if (fault.MalformedBody) answer.Body = "<config><releases><release><name>broken";
    // The headers are set before dispatch, so every sender, the dropped one included, sends them.
    if (!answer.Location.empty()) response.set_header("Location", answer.Location);
    for (const auto& [name, value] : answer.Headers) response.set_header(name, value);
    if (fault.DropConnection) return SendDropped(answer, response);
    if (fault.GzipBombBytes > 0) return SendGzipBomb(answer, fault.GzipBombBytes, response);
    if (fault.HugeBodyBytes > 0) return SendHuge(answer, fault.HugeBodyBytes, response);
    if (fault.DribbleMs > 0) return SendDribbled(answer, fault, response);
    if (fault.Uncompressed) return SendUncompressed(std::move(answer), response);
    response.status = answer.Status;
    // "No Content" and "Reset Content" are answers without a body.
    if (answer.Status == 204 || answer.Status == 205) return;
    response.set_content(answer.Body, answer.ContentType.c_str());
}

// FRelease.WaitFor returns true while no release has come within 20 ms, and each round then checks
// the stop without waiting. The result is true once FRelease is stopped and false once FStop is.
bool Responder::WaitForRelease() {
    while (FRelease.WaitFor(std::chrono::milliseconds(20)))
        if (!FStop.WaitFor(std::chrono::milliseconds(0))) return false;
    return true;
}

// Announces the whole length, sends half, then fails the provider so the server closes.
void Responder::SendDropped(const Answer& answer, httplib::Response& response) {
    // An empty body becomes 64 'x' bytes so there is a half to send. With 64 bytes, offset 0
    // writes 32, and the next call, at offset 32, returns false short of the announced 64.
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
                                      // Writes everything from offset onwards in one call.
                                      sink.write(body->data() + offset, body->size() - offset);
                                      return true;
                                  });
}

void Responder::SendDribbled(const Answer& answer, const Fault& fault,
                             httplib::Response& response) {
    auto body = std::make_shared<std::string>(answer.Body);
    response.status = answer.Status;
    const std::chrono::milliseconds gap(fault.DribbleMs);
    // A DribbleBytes of 0 is raised to 1 so each call makes progress.
    const std::size_t pieceSize = std::max<std::size_t>(fault.DribbleBytes, 1);
    response.set_content_provider(
        body->size(), answer.ContentType,
        [this, body, gap, pieceSize](std::size_t offset, std::size_t length,
                                     httplib::DataSink& sink) {
            // Every piece waits gap first. A stop during the wait makes the provider return false,
            // which ends the response early.
            if (!FStop.WaitFor(gap)) return false;
            // Example: a 40-byte body with 16-byte pieces goes out as 16, 16 and 8 bytes.
            const std::size_t piece = std::min({length, pieceSize, body->size() - offset});
            sink.write(body->data() + offset, piece);
            return true;
        });
}

void Responder::SendHuge(const Answer& answer, std::size_t size, httplib::Response& response) {
    response.status = answer.Status;
    response.set_content_provider(
        size, answer.ContentType,
        [size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // One static 64 KiB run of spaces shared by every huge response; apart from the start
            // text, nothing else is held.
            static const std::string blanks(1 << 16, ' ');
            // The start text is written from offset on and cut at size, so a size under 30 sends
            // only that prefix. Past it, each call writes the least of the requested length, 64
            // KiB and what is left.
            if (offset < HugeBodyStart.size()) {
                const std::size_t piece = std::min(HugeBodyStart.size() - offset, size - offset);
                return sink.write(HugeBodyStart.data() + offset, piece);
            }
            return sink.write(blanks.data(), std::min({length, blanks.size(), size - offset}));
        });
}

// Announces the compressed length, so the server sends the bytes as they are.
void Responder::SendGzipBomb(const Answer& answer, std::size_t inflated,
                             httplib::Response& response) {
    // The whole compressed body is built before any byte is sent, and the gzip encoding header
    // tells the client to inflate it.
    auto body = std::make_shared<std::string>(GzipOfHugeBody(inflated));
    response.status = answer.Status;
    response.set_header("Content-Encoding", "gzip");
    response.set_content_provider(body->size(), answer.ContentType,
                                  [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return sink.write(body->data() + offset,
                                                        body->size() - offset);
                                  });
}

}  // namespace refservice
