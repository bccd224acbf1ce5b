// The blocks of a pcapng capture file, little-endian: the section header, one interface (token
// ring, so dissectors take the LLC frames below as SNA), enhanced packets with their direction,
// and the interface statistics written at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fennix {

constexpr uint32_t PCAPNG_SECTION_HEADER = 0x0A0D0D0A;
constexpr uint32_t PCAPNG_INTERFACE = 1;
constexpr uint32_t PCAPNG_STATISTICS = 5;
constexpr uint32_t PCAPNG_PACKET = 6;
constexpr uint32_t PCAPNG_BYTE_ORDER = 0x1A2B3C4D;
constexpr uint16_t LINKTYPE_IEEE802_5 = 6;

// Option codes.
constexpr uint16_t OPT_END = 0;
constexpr uint16_t OPT_COMMENT = 1;
constexpr uint16_t OPT_SHB_USERAPPL = 4;
constexpr uint16_t OPT_IF_NAME = 2;
constexpr uint16_t OPT_EPB_FLAGS = 2;
constexpr uint16_t OPT_ISB_IFDROP = 5;

// Packet directions (epb_flags bits 0 and 1).
constexpr uint32_t EPB_INBOUND = 1;
constexpr uint32_t EPB_OUTBOUND = 2;

// Texts in options are cut to this many bytes.
constexpr size_t OPTION_TEXT_MAX = 255;

// The largest statistics block StatisticsBlock makes.
constexpr size_t STATISTICS_BLOCK_MAX = 12 + 12 + 12 + 4 + (OPTION_TEXT_MAX + 1) + 4;

std::vector<uint8_t> SectionHeaderBlock(const std::string& application, const std::string& comment);
std::vector<uint8_t> InterfaceBlock(const std::string& name);
std::vector<uint8_t> PacketBlock(uint64_t microseconds, uint32_t flags, const uint8_t* data, size_t length);
std::vector<uint8_t> StatisticsBlock(uint64_t microseconds, uint64_t dropped, const std::string& comment);

// The token ring frame and LLC header (SNA path control SAP) in front of an SNA frame.
// fromHost: the frame travels from the host to the link station.
std::vector<uint8_t> LlcFrame(const uint8_t* frame, size_t length, bool fromHost);

}  // namespace fennix
