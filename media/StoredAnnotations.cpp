/*
 * Finds the private annotation sequence at the top level of a dataset and turns each usable item
 * into a CStoredAnnotation. When the element arrives as UN instead of SQ, its bytes are parsed
 * into a temporary sequence that lives only for the loop. Find, Text and Point wrap the lookups in
 * one item. Text and integers are decoded by the private-element helpers, and text is read against
 * the top-level dataset.
 */
#include "media/StoredAnnotations.h"

#include "media/PrivateElements.h"

#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <memory>

namespace {

// The sequence is looked for in the dataset; the other tags are looked for in each of its items.
const DcmTagKey kAnnotations(0x0071, 0x1010);
const DcmTagKey kType(0x0071, 0x1011);
const DcmTagKey kFirstPoint(0x0071, 0x1012);
const DcmTagKey kSecondPoint(0x0071, 0x1013);
const DcmTagKey kThirdPoint(0x0071, 0x1014);
const DcmTagKey kLabelPosition(0x0071, 0x1015);
const DcmTagKey kText(0x0071, 0x1016);
const DcmTagKey kLabelState(0x0071, 0x1017);

// A sequence read from the value of an element of unknown VR, which holds its items in implicit VR little
// endian whatever the file's transfer syntax. The library reads such a value through a sequence marked
// "read as UN", whose constructor is open to derived classes only.
class CUnknownVRSequence : public DcmSequenceOfItems {
public:
    CUnknownVRSequence(const DcmTag& tag, Uint32 length) : DcmSequenceOfItems(tag, length, OFTrue) {}
};

std::unique_ptr<DcmSequenceOfItems> ParseUnknownVRSequence(DcmElement& element)
{
    Uint8* raw = nullptr;
    const Uint32 length = element.getLength();
    // An empty or unreadable value gives no sequence, and the caller returns no annotations.
    if (length == 0 || element.getUint8Array(raw).bad() || !raw)
        return nullptr;
    DcmInputBufferStream stream;
    stream.setBuffer(raw, length);
    // This marks the whole value as all the stream holds, so the read stops at its end.
    stream.setEos();
    auto sequence = std::make_unique<CUnknownVRSequence>(DcmTag(kAnnotations, EVR_SQ), length);
    // The read needs the sequence's transfer state opened before it and closed after it.
    sequence->transferInit();
    const OFCondition status = sequence->read(stream, EXS_LittleEndianImplicit, EGL_noChange);
    sequence->transferEnd();
    // A damaged value gives nothing rather than items cut off part way.
    if (status.bad())
        return nullptr;
    return sequence;
}

DcmElement* Find(DcmItem& item, const DcmTagKey& tag)
{
    DcmElement* element = nullptr;
    // OFFalse searches only the given level, so a tag nested deeper in an item is not found.
    return item.findAndGetElement(tag, element, OFFalse).good() ? element : nullptr;
}

std::string Text(DcmItem& dataset, DcmItem& item, const DcmTagKey& tag)
{
    DcmElement* element = Find(item, tag);
    return element ? ReadPrivateText(dataset, *element) : std::string();
}

std::optional<CStoredPoint> Point(DcmItem& item, const DcmTagKey& tag)
{
    DcmElement* element = Find(item, tag);
    if (!element)
        return std::nullopt;
    const std::vector<long> values = ReadPrivateIntegers(*element, 4);
    // A point needs exactly two values: one or three values give no point.
    if (values.size() != 2)
        return std::nullopt;
    return CStoredPoint{static_cast<int>(values[0]), static_cast<int>(values[1])};
}

} // namespace

std::vector<CStoredAnnotation> ReadStoredAnnotations(DcmItem& dataset)
{
    std::vector<CStoredAnnotation> annotations;
    DcmElement* element = Find(dataset, kAnnotations);
    if (!element)
        return annotations;
    std::unique_ptr<DcmSequenceOfItems> parsed;
    // A sequence that was already parsed as SQ is used as it is; otherwise the UN bytes are
    // parsed, and parsed keeps the result alive until return.
    auto* sequence = element->ident() == EVR_SQ ? static_cast<DcmSequenceOfItems*>(element) : nullptr;
    if (!sequence) {
        parsed = ParseUnknownVRSequence(*element);
        sequence = parsed.get();
    }
    if (!sequence)
        return annotations;
    for (unsigned long i = 0; i < sequence->card(); ++i) {
        DcmItem* item = sequence->getItem(i);
        if (!item)
            continue;
        CStoredAnnotation annotation;
        annotation.strType = Text(dataset, *item, kType);
        const std::optional<CStoredPoint> first = Point(*item, kFirstPoint);
        // The type and first point are required; with either missing, the item is skipped and the
        // other elements are not read.
        if (annotation.strType.empty() || !first)
            continue;
        annotation.first = *first;
        annotation.strLabelState = Text(dataset, *item, kLabelState);
        annotation.labelPosition = Point(*item, kLabelPosition);
        annotation.strText = Text(dataset, *item, kText);
        annotation.second = Point(*item, kSecondPoint);
        annotation.third = Point(*item, kThirdPoint);
        annotations.push_back(std::move(annotation));
    }
    return annotations;
}
