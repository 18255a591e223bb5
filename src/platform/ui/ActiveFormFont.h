// The OLE font object that a form hands to its container for its Font property: a small
// COM object of ours with the font's attributes, served late-bound with the DISPIDs of the
// OLE Automation font, and kept in step with the form's QFont.
#pragma once

#include <QFont>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/Dispatch.h"
#include "platform/com/StdOle.h"

namespace zelvanto::platform::ui {

// The attributes a font object carries.
struct TOleFontAttributes {
    std::u16string Name;
    double Size = 8;  // points
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    std::int32_t Weight = 400;  // 100 to 900; 700 and above is bold
    std::int32_t Charset = 1;   // no Qt counterpart: kept as given

    bool Bold() const { return Weight >= 700; }
    friend bool operator==(const TOleFontAttributes&, const TOleFontAttributes&) = default;
};

// DISPIDs of the OLE Automation font's properties.
inline constexpr com::DISPID DISPID_FONT_NAME = 0;
inline constexpr com::DISPID DISPID_FONT_SIZE = 2;
inline constexpr com::DISPID DISPID_FONT_BOLD = 3;
inline constexpr com::DISPID DISPID_FONT_ITALIC = 4;
inline constexpr com::DISPID DISPID_FONT_UNDER = 5;
inline constexpr com::DISPID DISPID_FONT_STRIKE = 6;
inline constexpr com::DISPID DISPID_FONT_WEIGHT = 7;
inline constexpr com::DISPID DISPID_FONT_CHARSET = 8;

TOleFontAttributes AttributesOf(const QFont& font);
// The QFont `base` with the attributes applied (the charset has no counterpart).
QFont ApplyAttributes(QFont base, const TOleFontAttributes& attributes);
// Reads the attributes of any font object late-bound, by property name.
TOleFontAttributes ReadFontAttributes(com::IDispatch* font);

class TOleFont final : public com::ComObject<com::IFontDisp> {
  public:
    // Told when a client changes a property through the object.
    using TChanged = std::function<void(const TOleFontAttributes&)>;

    explicit TOleFont(TOleFontAttributes attributes, TChanged onChanged = {});

    const TOleFontAttributes& Attributes() const { return FAttributes; }
    // Takes over new attributes without telling the owner (it is the one that changed).
    void Assign(const TOleFontAttributes& attributes) { FAttributes = attributes; }
    // The owner is going away: later changes reach nobody.
    void Disconnect() { FOnChanged = {}; }

    com::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    com::HRESULT GetTypeInfo(std::uint32_t, com::LCID, void** typeInfo) override;
    com::HRESULT GetIDsOfNames(const com::IID&, const com::OLECHAR** names, std::uint32_t count,
                               com::LCID, com::DISPID* ids) override;
    com::HRESULT Invoke(com::DISPID id, const com::IID&, com::LCID, std::uint16_t flags,
                        com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excepInfo,
                        std::uint32_t* argErr) override;

  private:
    ~TOleFont() override = default;
    com::DispatchTable MakeTable();
    void Change(const std::function<void(TOleFontAttributes&)>& edit);

    TOleFontAttributes FAttributes;
    TChanged FOnChanged;
    com::DispatchTable FDispatch;
};

}  // namespace zelvanto::platform::ui
