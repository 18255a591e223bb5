/*
 * Converts between a QFont and the attribute record, reads the attributes of any font object by
 * property name, and implements TOleFont, whose IDispatch is served by a table of getters and
 * putters built once in the constructor. Every put converts its argument first and then goes
 * through Change, which stores the new attributes and tells the owner. No type information is
 * offered, so clients find members through GetIDsOfNames and the table.
 */
#include "platform/ui/ActiveFormFont.h"

#include <QString>
#include <algorithm>

namespace zelvanto::platform::ui {

using namespace com;

namespace {

std::u16string ToU16(const QString& text) {
    return text.toStdU16String();
}
QString FromU16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

}  // namespace

TOleFontAttributes AttributesOf(const QFont& font) {
    TOleFontAttributes attributes;
    attributes.Name = ToU16(font.family());
    // A font sized in pixels reports a point size of -1, so its pixel size is converted at 96 per
    // inch: 16 px gives 12 points.
    attributes.Size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    attributes.Italic = font.italic();
    attributes.Underline = font.underline();
    attributes.Strikethrough = font.strikeOut();
    attributes.Weight = static_cast<std::int32_t>(font.weight());
    return attributes;
}

QFont ApplyAttributes(QFont base, const TOleFontAttributes& attributes) {
    base.setFamily(FromU16(attributes.Name));
    // A size of zero or below keeps the size that `base` already had.
    if (attributes.Size > 0) base.setPointSizeF(attributes.Size);
    base.setItalic(attributes.Italic);
    base.setUnderline(attributes.Underline);
    base.setStrikeOut(attributes.Strikethrough);
    // The weight is clamped before the cast, so 0 becomes 1 and 1200 becomes 1000.
    base.setWeight(static_cast<QFont::Weight>(std::clamp(attributes.Weight, 1, 1000)));
    return base;
}

TOleFontAttributes ReadFontAttributes(IDispatch* font) {
    if (!font) throw OleException(E_POINTER, "No font object was given");
    TOleFontAttributes attributes;
    attributes.Name = GetProperty(font, "Name").ToU16();
    attributes.Size = GetProperty(font, "Size").ToDouble();
    attributes.Weight = GetProperty(font, "Weight").ToInt();
    // Bold wins over the weight when the two disagree, as a font object's Bold put does.
    const bool bold = GetProperty(font, "Bold").ToBool();
    // Weight is read before Bold, so Bold decides: weight 400 with Bold true gives 700, and weight
    // 800 with Bold false gives 400.
    if (bold != attributes.Bold()) attributes.Weight = bold ? 700 : 400;
    attributes.Italic = GetProperty(font, "Italic").ToBool();
    attributes.Underline = GetProperty(font, "Underline").ToBool();
    attributes.Strikethrough = GetProperty(font, "Strikethrough").ToBool();
    attributes.Charset = GetProperty(font, "Charset").ToInt();
    return attributes;
}

TOleFont::TOleFont(TOleFontAttributes attributes, TChanged onChanged)
    : FAttributes(std::move(attributes)),
      FOnChanged(std::move(onChanged)),
      FDispatch(MakeTable()) {}

// The edit works on a copy that replaces the stored attributes only after it returns, and the
// callback sees the stored attributes.
void TOleFont::Change(const std::function<void(TOleFontAttributes&)>& edit) {
    TOleFontAttributes changed = FAttributes;
    edit(changed);
    FAttributes = changed;
    if (FOnChanged) FOnChanged(FAttributes);
}

// FDispatch is initialised from this table after FAttributes and FOnChanged, and every lambda
// captures `this`, so the table reads and changes this object's fields.
DispatchTable TOleFont::MakeTable() {
    // Builds the getter and putter pair for one bool member, shared by Italic, Underline and
    // Strikethrough.
    auto flag = [this](bool TOleFontAttributes::*field) {
        return std::pair{
            [this, field](const DispArgs&) { return Variant::FromBool(FAttributes.*field); },
            [this, field](const DispArgs&, const Variant& v) {
                // The argument is converted before Change, so a value that fails to convert leaves
                // the font as it was and the owner untold.
                const bool value = v.ToBool();
                Change([&](TOleFontAttributes& a) { a.*field = value; });
            }};
    };
    auto [getItalic, putItalic] = flag(&TOleFontAttributes::Italic);
    auto [getUnder, putUnder] = flag(&TOleFontAttributes::Underline);
    auto [getStrike, putStrike] = flag(&TOleFontAttributes::Strikethrough);
    return DispatchTable{
        DispMember::Property(
            u"Name", DISPID_FONT_NAME,
            [this](const DispArgs&) { return Variant::FromU16(FAttributes.Name); },
            [this](const DispArgs&, const Variant& v) {
                const std::u16string name = v.ToU16();
                Change([&](TOleFontAttributes& a) { a.Name = name; });
            }),
        DispMember::Property(
            u"Size", DISPID_FONT_SIZE,
            [this](const DispArgs&) {
                return Variant::FromR4(static_cast<float>(FAttributes.Size));
            },
            [this](const DispArgs&, const Variant& v) {
                const double size = v.ToDouble();
                // A size of zero or below raises before Change: nothing is stored and the owner is
                // not told.
                if (size <= 0) throw OleException(E_INVALIDARG, "A font size must be positive");
                Change([&](TOleFontAttributes& a) { a.Size = size; });
            }),
        DispMember::Property(
            u"Bold", DISPID_FONT_BOLD,
            [this](const DispArgs&) { return Variant::FromBool(FAttributes.Bold()); },
            [this](const DispArgs&, const Variant& v) {
                const bool bold = v.ToBool();
                // A Bold put sets the weight to 700 or 400, so a weight of 800 becomes 700 when
                // Bold is put true.
                Change([&](TOleFontAttributes& a) { a.Weight = bold ? 700 : 400; });
            }),
        DispMember::Property(u"Italic", DISPID_FONT_ITALIC, getItalic, putItalic),
        DispMember::Property(u"Underline", DISPID_FONT_UNDER, getUnder, putUnder),
        DispMember::Property(u"Strikethrough", DISPID_FONT_STRIKE, getStrike, putStrike),
        DispMember::Property(
            u"Weight", DISPID_FONT_WEIGHT,
            [this](const DispArgs&) { return Variant::FromI4(FAttributes.Weight); },
            [this](const DispArgs&, const Variant& v) {
                const std::int32_t weight = v.ToInt();
                // Out-of-range weights raise E_INVALIDARG and leave the stored weight as it was.
                if (weight < 1 || weight > 1000)
                    throw OleException(E_INVALIDARG, "A font weight lies between 1 and 1000");
                Change([&](TOleFontAttributes& a) { a.Weight = weight; });
            }),
        DispMember::Property(
            u"Charset", DISPID_FONT_CHARSET,
            [this](const DispArgs&) { return Variant::FromI4(FAttributes.Charset); },
            [this](const DispArgs&, const Variant& v) {
                const std::int32_t charset = v.ToInt();
                // The charset is stored as given, with no range check.
                Change([&](TOleFontAttributes& a) { a.Charset = charset; });
            }),
    };
}

HRESULT TOleFont::GetTypeInfoCount(std::uint32_t* count) {
    // Reporting zero type infos tells clients to resolve names through GetIDsOfNames.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT TOleFont::GetTypeInfo(std::uint32_t, LCID, void** typeInfo) {
    if (typeInfo) *typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT TOleFont::GetIDsOfNames(const IID&, const OLECHAR** names, std::uint32_t count, LCID,
                                DISPID* ids) {
    // The interface id and locale are ignored: names resolve the same way for every locale.
    return FDispatch.GetIDsOfNames(names, count, ids);
}

HRESULT TOleFont::Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) {
    return FDispatch.Invoke(id, flags, params, result, excepInfo, argErr);
}

}  // namespace zelvanto::platform::ui
