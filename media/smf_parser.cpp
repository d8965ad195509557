#include "media/smf_parser.h"

#include <cstdio>
#include <cstring>

namespace korvane {

namespace {

uint32_t smfBigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t smfLittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool smfIsChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  }
  return true;
}

// A variable-length quantity of at most four bytes at data[at]; false when
// it runs past size or does not end within four bytes.
bool smfReadVarLen(const uint8_t* data, size_t size, size_t& at, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= size) return false;
    const uint8_t b = data[at++];
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

std::string smfText(const char* pattern, long long a, long long b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// The smallest length of the meta events whose data has a fixed layout
// (0 for the others).
size_t smfMetaLength(int type) {
  switch (type) {
    case 0x00:
      return 2;
    case 0x20:
    case 0x21:
      return 1;
    case 0x51:
      return 3;
    case 0x54:
      return 5;
    case 0x58:
      return 4;
    case 0x59:
      return 2;
    default:
      return 0;
  }
}

// The offset of the first "MTrk" chunk header wholly inside data[from, size), or size.
size_t smfFindTrackChunk(const uint8_t* data, size_t size, size_t from) {
  for (size_t at = from; at + 8 <= size; ++at) {
    if (std::memcmp(data + at, "MTrk", 4) == 0) return at;
  }
  return size;
}

}  // namespace

bool SmfParser::parse(const uint8_t* data, size_t size) {
  refusal_.clear();
  damage_.clear();
  tracksRead_ = 0;
  // A RIFF RMID file carries a whole Standard MIDI File in its "data" chunk.
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) {
    const uint8_t* found = nullptr;
    size_t at = 12;
    while (at + 8 <= size) {
      const size_t length = smfLittleEndian32(data + at + 4);
      const size_t body = at + 8;
      if (std::memcmp(data + at, "data", 4) == 0) {
        found = data + body;
        size = length < size - body ? length : size - body;
        break;
      }
      if (length > size - body) break;
      at = body + length + (length & 1);
    }
    if (found == nullptr) {
      refusal_ = "RIFF MIDI file without a data chunk";
      return false;
    }
    data = found;
  }

  if (size < 8 || std::memcmp(data, "MThd", 4) != 0) {
    refusal_ = size == 0 ? "the file is empty" : "not a Standard MIDI File (no MThd header)";
    return false;
  }
  const uint32_t headerLength = smfBigEndian32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) {
    refusal_ = smfText("the MThd header chunk is damaged (length %lld of %lld bytes)", headerLength,
                       static_cast<long long>(size - 8));
    return false;
  }
  const int fileFormat = (data[8] << 8) | data[9];
  const int declared = (data[10] << 8) | data[11];
  const int division = (data[12] << 8) | data[13];
  onHeader(fileFormat, declared, division);
  if (!refusal_.empty()) return false;

  int tracksRead = 0;
  size_t at = 8 + size_t(headerLength);
  while (at + 8 <= size) {
    const uint8_t* id = data + at;
    const size_t length = smfBigEndian32(data + at + 4);
    const size_t body = at + 8;
    const size_t available = size - body;
    if (std::memcmp(id, "MTrk", 4) == 0) {
      const bool cut = length > available;
      ++tracksRead;
      tracksRead_ = tracksRead;
      onTrackStart();
      const size_t held = cut ? available : length;
      size_t stopped = 0;
      parseTrack(data + body, held, cut, stopped);
      // A chunk whose length runs over the track it holds swallows the chunks after it: a track
      // chunk that starts inside it, after where its own track stopped, is read from there.
      if (const size_t inner = smfFindTrackChunk(data + body, held, stopped); inner < held) {
        const std::string text =
            smfText("track chunk %lld says it is %lld bytes long, but the next track chunk "
                    "starts inside it: reading goes on there",
                    tracksRead, static_cast<long long>(length));
        if (damage_.empty()) damage_ = text;
        onError(text);
        at = body + inner;
        continue;
      }
      if (cut) {
        const std::string text = smfText("track chunk %lld is cut short (%lld bytes missing)",
                                         tracksRead, static_cast<long long>(length - available));
        if (damage_.empty()) damage_ = text;
        onError(text);
        break;
      }
    } else if (!smfIsChunkId(id)) {
      const std::string text =
          smfText("damaged chunk at byte %lld: reading stops", static_cast<long long>(at));
      if (damage_.empty()) damage_ = text;
      onError(text);
      break;
    } else {
      onError("unknown chunk \"" + std::string(reinterpret_cast<const char*>(id), 4) +
              "\" skipped");
      if (length > available) break;
    }
    at = body + length;
  }
  if (tracksRead == 0) {
    refusal_ = "the file holds no MTrk track chunk";
    return false;
  }
  if (tracksRead < declared) {
    const std::string text =
        smfText("the header names %lld tracks, %lld were read", declared, tracksRead);
    // A format-0 header's count means nothing; elsewhere the missing tracks were cut off.
    if (damage_.empty() && fileFormat != 0) damage_ = text;
    onError(text);
  }
  return true;
}

bool SmfParser::parseTrack(const uint8_t* data, size_t size, bool truncated, size_t& stoppedAt) {
  ticks_ = 0;
  size_t at = 0;
  stoppedAt = size;
  int running = 0;
  // The time of the last whole event and the byte after it: where a damaged track ends.
  int64_t lastEvent = 0;
  size_t eventEnd = 0;
  auto damaged = [&](const std::string& what) {
    const std::string text =
        what + smfText(" at track byte %lld: the rest of the track is dropped",
                       static_cast<long long>(at));
    if (damage_.empty()) damage_ = text;
    onError(text);
    ticks_ = lastEvent;
    stoppedAt = eventEnd;
    onTrackEnd(false);
    return false;
  };
  while (at < size) {
    uint32_t delta = 0;
    if (!smfReadVarLen(data, size, at, delta)) return damaged("damaged delta time");
    ticks_ += delta;
    if (at >= size) return damaged("delta time without an event");
    int status = data[at];
    if (status & 0x80) {
      ++at;
    } else if (running != 0) {
      status = running;
    } else {
      return damaged("data byte without a status byte");
    }

    if (status < 0xF0) {
      running = status;
      const int kind = status & 0xF0;
      const int channel = status & 0x0F;
      const size_t need = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
      if (size - at < need) return damaged("channel event cut short");
      const int d1 = data[at];
      const int d2 = need == 2 ? data[at + 1] : 0;
      if ((d1 | d2) & 0x80) return damaged("channel event with a status byte for data");
      at += need;
      switch (kind) {
        case 0x80:
          onNoteOff(channel, d1, d2);
          break;
        case 0x90:
          onNoteOn(channel, d1, d2);
          break;
        case 0xA0:
          onKeyPressure(channel, d1, d2);
          break;
        case 0xB0:
          onController(channel, d1, d2);
          break;
        case 0xC0:
          onProgram(channel, d1);
          break;
        case 0xD0:
          onChannelPressure(channel, d1);
          break;
        default:
          onPitchBend(channel, d1, d2);
          break;
      }
      lastEvent = ticks_;
      eventEnd = at;
      continue;
    }

    if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!smfReadVarLen(data, size, at, length) || length > size - at)
        return damaged("system exclusive event cut short");
      if (status == 0xF0)
        onSysex(length, data + at);
      else
        onArbitrary(length, data + at);
      at += length;
      lastEvent = ticks_;
      eventEnd = at;
      continue;
    }

    if (status != 0xFF) {
      // A system common or real-time message has no place in a file, but its length is known:
      // step over it. System common messages end running status, real-time ones leave it.
      size_t left = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
      while (left > 0 && at < size && data[at] < 0x80) {
        ++at;
        --left;
      }
      if (status < 0xF8) running = 0;
      onError(smfText("system message 0x%llX in a track skipped", status));
      lastEvent = ticks_;
      eventEnd = at;
      continue;
    }
    if (at >= size) return damaged("meta event cut short");
    const int type = data[at++];
    uint32_t length = 0;
    if (!smfReadVarLen(data, size, at, length) || length > size - at)
      return damaged("meta event cut short");
    if (type == 0x2F) {
      stoppedAt = at + length;
      onEndOfTrack();
      onTrackEnd(true);
      return true;
    }
    meta(type, length, data + at);
    at += length;
    lastEvent = ticks_;
    eventEnd = at;
  }
  if (!truncated) onError("track without an end-of-track event");
  onTrackEnd(false);
  return !truncated;
}

void SmfParser::meta(int type, size_t length, const uint8_t* b) {
  if (length < smfMetaLength(type)) {
    onError(smfText("meta event 0x%02llX with length %lld ignored", type,
                    static_cast<long long>(length)));
    return;
  }
  switch (type) {
    case 0x00:
      onSequenceNumber((b[0] << 8) | b[1]);
      return;
    case 0x20:
      onChannelPrefix(b[0]);
      return;
    case 0x21:
      onPortPrefix(b[0]);
      return;
    case 0x51:
      onTempo(int32_t((uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2]));
      return;
    case 0x54:
      onSmpteOffset(b[0], b[1], b[2], b[3], b[4]);
      return;
    case 0x58:
      onTimeSignature(b[0], b[1], b[2], b[3]);
      return;
    case 0x59:
      onKeySignature(static_cast<int8_t>(b[0]), b[1]);
      return;
    case 0x7F:
      onSequencerSpecific(length, b);
      return;
    default:
      if (type >= 0x01 && type <= 0x0F)
        onText(type, length, b);
      else
        onOtherMeta(type, length, b);
  }
}

}  // namespace korvane
