#pragma once
// The XMP properties that repeat IPTC fields (Caption as dc:description,
// By-line as dc:creator, Keywords as dc:subject, Date and Time Created as
// photoshop:DateCreated, ...). Readers that follow
// the Metadata Working Group rule show the XMP whenever the file's IPTC
// digest says it is current, so an IPTC edit must reach them too.
#include <QByteArray>
#include <optional>

namespace Exiv2 {
class IptcData;
} // namespace Exiv2

namespace xmpcounterparts {

// packet with the counterparts of the fields that differ between before and
// after set to after's values (removed where after has none). packet itself
// when no such field changed; nullopt when the packet does not parse, so the
// caller leaves it and the digest as they are.
std::optional<QByteArray> updated(const QByteArray& packet, const Exiv2::IptcData& before,
                                  const Exiv2::IptcData& after);

// Whether any field with a counterpart differs between before and after.
bool counterpartsDiffer(const Exiv2::IptcData& before, const Exiv2::IptcData& after);

} // namespace xmpcounterparts
