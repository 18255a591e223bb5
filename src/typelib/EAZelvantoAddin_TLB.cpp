/*
 * Builds the add-in's type library once as an in-memory description and answers lookups into it.
 * Small factories turn declaration-style type names into automation type references, then wrap
 * those as parameters, methods and property accessors. The standard window properties come from
 * one table, whose two column pairs give each of the two window groups its own member order and
 * DISPIDs. Each dual interface lists those standard members first and its own members after them.
 * Each window gets a dual interface, an events dispinterface and a CoClass that names both, and
 * BuildLibrary puts these into one library with the add-in interface and the enumerations.
 */
#include "typelib/EAZelvantoAddin_TLB.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace zelvanto {

using namespace platform::com;

namespace {

// ---- types -----------------------------------------------------------------------------

// An automation type named as the library's declarations name it.
TypeRef TypeNamed(std::string_view name) {
    // Each known name maps to a VARTYPE with no pointer level; the third field counts pointer
    // levels, which PointerTo raises. Example: "long" gives VT_I4 at level 0, and Getter's Retval
    // raises it to level 1, the std::int32_t* of the C++ getters.
    if (name == "VARIANT_BOOL") return {VT_BOOL, {}, 0};
    if (name == "long") return {VT_I4, {}, 0};
    if (name == "short") return {VT_I2, {}, 0};
    if (name == "float") return {VT_R4, {}, 0};
    if (name == "BSTR") return {VT_BSTR, {}, 0};
    if (name == "VARIANT") return {VT_VARIANT, {}, 0};
    if (name == "IDispatch") return {VT_DISPATCH, {}, 0};
    // Interfaces of other libraries are pointers to their user-defined type.
    if (name == "IFontDisp" || name == "IDualRepository")
        return {VT_USERDEFINED, std::string(name), 1};
    // Any other name becomes a user-defined type referenced by that name; nothing here checks that
    // the library or its imports define it.
    return {VT_USERDEFINED, std::string(name), 0};  // OLE_COLOR, ObjectType, the enumerations
}

TypeRef PointerTo(TypeRef type) {
    ++type.pointers;
    return type;
}

// In keeps the type as named, while InOut and Retval add one pointer level because the callee
// writes through it. Only Retval marks the value that late-bound callers receive as the call's
// result.
ParamDescription In(std::string name, std::string_view type) {
    return {std::move(name), TypeNamed(type), PARAMFLAG_FIN};
}
ParamDescription InOut(std::string name, std::string_view type) {
    return {std::move(name), PointerTo(TypeNamed(type)), PARAMFLAG_FIN | PARAMFLAG_FOUT};
}
ParamDescription Retval(std::string name, std::string_view type) {
    return {std::move(name), PointerTo(TypeNamed(type)), PARAMFLAG_FOUT | PARAMFLAG_FRETVAL};
}

// Every dual-interface member returns VT_HRESULT in the description; a method's result, if any, is
// a Retval parameter, as in EA_Connect.
FuncDescription Method(std::string name, DISPID id, std::vector<ParamDescription> params = {}) {
    return {std::move(name), id, InvokeKind::Func, std::move(params), {VT_HRESULT, {}, 0}};
}
// A getter and its setter share one DISPID and differ only in invoke kind; the getter's value is a
// Retval pointer, the setter's an In value, both named "Value".
FuncDescription Getter(std::string name, DISPID id, std::string_view type) {
    return {
        std::move(name), id, InvokeKind::PropertyGet, {Retval("Value", type)}, {VT_HRESULT, {}, 0}};
}
FuncDescription Setter(std::string name, DISPID id, std::string_view type) {
    return {std::move(name), id, InvokeKind::PropertyPut, {In("Value", type)}, {VT_HRESULT, {}, 0}};
}
// The by-reference setter receives a pointer to the object pointer.
FuncDescription RefSetter(std::string name, DISPID id, std::string_view type) {
    // For IFontDisp, which TypeNamed already makes a pointer, this gives two levels, matching
    // _Set_Font(IFontDisp**). Setter's In gives one level, matching Set_Font(IFontDisp*).
    return {std::move(name),
            id,
            InvokeKind::PropertyPutRef,
            {{"Value", PointerTo(TypeNamed(type)), PARAMFLAG_FIN}},
            {VT_HRESULT, {}, 0}};
}

// ---- the standard properties of the four windows ----------------------------------------

enum class Access { Get, GetPut, GetPutRef };
// Picks which column pair of StandardProperties applies: BuildLibrary uses A for ZelvantoFrm and
// MessagesFrm, and B for JobListFrm and ReportFrm.
enum class Group { A, B };

// One row per standard property. A place is the 1-based position in a group's member order, and
// that group's DISPID goes to the getter and to every setter of the property.
struct StandardProperty {
    const char* name;
    const char* type;
    Access access;
    int placeA;  // 0: group A has no such property
    DISPID dispidA;
    // The same rule holds for group B: a zero place leaves the property out of that group.
    int placeB;
    DISPID dispidB;
};

// The rows follow neither group's order exactly; StandardMembers sorts them by place.
// PixelsPerInch is 10th with DISPID 207 in group A but 20th with DISPID 217 in group B, so the
// rows from PrintScale to DoubleBuffered carry DISPIDs one lower in B than in A. The negative
// DISPIDs are the same in both groups.
constexpr StandardProperty StandardProperties[] = {
    {"Visible", "VARIANT_BOOL", Access::GetPut, 1, 201, 1, 201},
    {"AutoScroll", "VARIANT_BOOL", Access::GetPut, 2, 202, 2, 202},
    {"AutoSize", "VARIANT_BOOL", Access::GetPut, 3, 203, 3, 203},
    {"AxBorderStyle", "TxActiveFormBorderStyle", Access::GetPut, 4, 204, 4, 204},
    {"BorderWidth", "long", Access::GetPut, 5, 205, 5, 205},
    {"Caption", "BSTR", Access::GetPut, 6, -518, 6, -518},
    {"Color", "OLE_COLOR", Access::GetPut, 7, -501, 7, -501},
    {"Font", "IFontDisp", Access::GetPutRef, 8, -512, 8, -512},
    {"KeyPreview", "VARIANT_BOOL", Access::GetPut, 9, 206, 9, 206},
    {"PixelsPerInch", "long", Access::GetPut, 10, 207, 20, 217},
    {"PrintScale", "TxPrintScale", Access::GetPut, 11, 208, 10, 207},
    {"Scaled", "VARIANT_BOOL", Access::GetPut, 12, 209, 11, 208},
    {"Active", "VARIANT_BOOL", Access::Get, 13, 210, 12, 209},
    {"DropTarget", "VARIANT_BOOL", Access::GetPut, 14, 211, 13, 210},
    {"HelpFile", "BSTR", Access::GetPut, 15, 212, 14, 211},
    {"PopupMode", "TxPopupMode", Access::GetPut, 16, 213, 15, 212},
    {"ScreenSnap", "VARIANT_BOOL", Access::GetPut, 17, 214, 16, 213},
    {"SnapBuffer", "long", Access::GetPut, 18, 215, 17, 214},
    {"DockSite", "VARIANT_BOOL", Access::GetPut, 19, 216, 18, 215},
    {"DoubleBuffered", "VARIANT_BOOL", Access::GetPut, 20, 217, 19, 216},
    {"AlignDisabled", "VARIANT_BOOL", Access::Get, 21, 218, 21, 218},
    {"MouseInClient", "VARIANT_BOOL", Access::Get, 22, 219, 22, 219},
    {"VisibleDockClientCount", "long", Access::Get, 23, 220, 23, 220},
    {"ParentDoubleBuffered", "VARIANT_BOOL", Access::GetPut, 24, 221, 24, 221},
    {"IsDrawingLocked", "VARIANT_BOOL", Access::Get, 0, 0, 25, 222},
    {"RedrawDisabled", "VARIANT_BOOL", Access::Get, 0, 0, 26, 223},
    {"UseDockManager", "VARIANT_BOOL", Access::GetPut, 25, 222, 27, 224},
    {"Enabled", "VARIANT_BOOL", Access::GetPut, 26, -514, 28, -514},
    {"CurrentPPI", "long", Access::Get, 27, 223, 29, 225},
    {"ExplicitLeft", "long", Access::Get, 28, 224, 30, 226},
    {"ExplicitTop", "long", Access::Get, 29, 225, 31, 227},
    {"ExplicitWidth", "long", Access::Get, 30, 226, 32, 228},
    {"ExplicitHeight", "long", Access::Get, 31, 227, 33, 229},
    {"ScaleFactor", "float", Access::Get, 32, 228, 34, 230},
    {"StyleName", "BSTR", Access::GetPut, 0, 0, 35, 231},
    {"RaiseOnNonMainThreadUsage", "VARIANT_BOOL", Access::GetPut, 0, 0, 36, 232},
    {"AlignWithMargins", "VARIANT_BOOL", Access::GetPut, 33, 229, 37, 233},
    {"ParentCustomHint", "VARIANT_BOOL", Access::GetPut, 34, 230, 38, 234},
};

// Emits up to three descriptions under one name and DISPID, always in the order get, put (unless
// read-only), then put-by-reference for GetPutRef. Font thus yields three entries and Active one,
// matching the order of the Get_, Set_ and _Set_ declarations in the header.
void AddProperty(std::vector<FuncDescription>& functions, const std::string& name, DISPID id,
                 std::string_view type, Access access) {
    functions.push_back(Getter(name, id, type));
    if (access != Access::Get) functions.push_back(Setter(name, id, type));
    if (access == Access::GetPutRef) functions.push_back(RefSetter(name, id, type));
}

// The standard properties in the group's order, each with the group's DISPID.
std::vector<FuncDescription> StandardMembers(Group group) {
    // Collects pointers into the constexpr table and skips rows whose place in this group is zero,
    // so group A drops IsDrawingLocked, RedrawDisabled, StyleName and RaiseOnNonMainThreadUsage.
    std::vector<const StandardProperty*> chosen;
    for (const auto& p : StandardProperties)
        if ((group == Group::A ? p.placeA : p.placeB) > 0) chosen.push_back(&p);
    // Sorting by place, not by table order, gives the group's member order. Places are distinct
    // within each group, so the result does not depend on sort stability.
    std::sort(chosen.begin(), chosen.end(),
              [group](const StandardProperty* a, const StandardProperty* b) {
                  return group == Group::A ? a->placeA < b->placeA : a->placeB < b->placeB;
              });
    std::vector<FuncDescription> functions;
    for (const StandardProperty* p : chosen)
        AddProperty(functions, p->name, group == Group::A ? p->dispidA : p->dispidB, p->type,
                    p->access);
    return functions;
}

// Marks the interface dual and automation-compatible and derives it from IDispatch.
TypeDescription DualInterface(std::string name, const GUID& iid, std::string doc,
                              std::vector<FuncDescription> own,
                              std::vector<FuncDescription> standard = {}) {
    TypeDescription type;
    type.kind = TypeKind::Interface;
    type.name = std::move(name);
    type.guid = iid;
    type.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    type.docString = std::move(doc);
    type.baseInterface = "IDispatch";
    type.functions = std::move(standard);
    // Copies the own members after the standard ones; an empty standard list leaves just the own
    // members, as for IAddin.
    type.functions.insert(type.functions.end(), own.begin(), own.end());
    return type;
}

// Events are plain functions returning VT_VOID, unlike the HRESULT members of the dual interfaces.
FuncDescription Event(std::string name, DISPID id, std::vector<ParamDescription> params = {}) {
    return {std::move(name), id, InvokeKind::Func, std::move(params), {VT_VOID, {}, 0}};
}

// All four events dispinterfaces get the same twelve events with the same DISPIDs; only the name,
// GUID and doc string differ.
TypeDescription EventsInterface(std::string name, const GUID& iid, std::string doc) {
    TypeDescription type;
    type.kind = TypeKind::DispInterface;
    type.name = std::move(name);
    type.guid = iid;
    type.docString = std::move(doc);
    type.baseInterface = "IDispatch";
    type.functions = {
        Event("OnActivate", DISPID_OnActivate),
        Event("OnAfterMonitorDpiChanged", DISPID_OnAfterMonitorDpiChanged,
              {In("OldDPI", "long"), In("NewDPI", "long")}),
        Event("OnBeforeMonitorDpiChanged", DISPID_OnBeforeMonitorDpiChanged,
              {In("OldDPI", "long"), In("NewDPI", "long")}),
        Event("OnClick", DISPID_OnClick),
        Event("OnCreate", DISPID_OnCreate),
        Event("OnDblClick", DISPID_OnDblClick),
        Event("OnDestroy", DISPID_OnDestroy),
        Event("OnDeactivate", DISPID_OnDeactivate),
        Event("OnKeyPress", DISPID_OnKeyPress, {InOut("Key", "short")}),
        Event("OnMouseEnter", DISPID_OnMouseEnter),
        Event("OnMouseLeave", DISPID_OnMouseLeave),
        Event("OnPaint", DISPID_OnPaint),
    };
    return type;
}

// Flags are taken as given: Addin64 gets only TYPEFLAG_FCANCREATE, and the windows also get
// TYPEFLAG_FCONTROL.
TypeDescription CoClass(std::string name, const GUID& clsid, std::uint32_t flags, std::string doc,
                        std::vector<ImplementedType> implemented) {
    TypeDescription type;
    type.kind = TypeKind::CoClass;
    type.name = std::move(name);
    type.guid = clsid;
    type.flags = flags;
    type.docString = std::move(doc);
    type.implemented = std::move(implemented);
    return type;
}

// Holds named constants only; no flags, base interface or functions are set.
TypeDescription Enumeration(std::string name, const GUID& guid,
                            std::vector<EnumConstant> constants) {
    TypeDescription type;
    type.kind = TypeKind::Enumeration;
    type.name = std::move(name);
    type.guid = guid;
    type.constants = std::move(constants);
    return type;
}

// ---- the interfaces' own members --------------------------------------------------------

std::vector<FuncDescription> AddinMembers() {
    // EA_MenuClick and EA_ShowHelp share this parameter list; EA_GetMenuState repeats its four
    // inputs and adds the two in-out flags.
    const std::vector<ParamDescription> menu = {In("Repository", "IDualRepository"),
                                                In("Location", "BSTR"), In("MenuName", "BSTR"),
                                                In("ItemName", "BSTR")};
    // DISPIDs run from 1 to 9 in declaration order, the same order as the IAddin virtuals in the
    // header.
    return {
        Method("EA_Connect", 1, {In("Repository", "IDualRepository"), Retval("Result", "BSTR")}),
        Method("EA_Disconnect", 2),
        Method("EA_GetMenuItems", 3,
               {In("Repository", "IDualRepository"), In("Location", "BSTR"), In("MenuName", "BSTR"),
                Retval("Result", "VARIANT")}),
        Method("EA_GetMenuState", 4,
               {In("Repository", "IDualRepository"), In("Location", "BSTR"), In("MenuName", "BSTR"),
                In("ItemName", "BSTR"), InOut("IsEnabled", "VARIANT_BOOL"),
                InOut("IsChecked", "VARIANT_BOOL")}),
        Method("EA_MenuClick", 5, menu),
        Method("EA_ShowHelp", 6, menu),
        Method("EA_FileOpen", 7, {In("Repository", "IDualRepository")}),
        Method("EA_FileClose", 8, {In("Repository", "IDualRepository")}),
        Method(
            "EA_OnContextItemChanged", 9,
            {In("Repository", "IDualRepository"), In("GUID", "BSTR"), In("ObjType", "ObjectType")}),
    };
}

// Own DISPIDs start at 231, above group A's highest standard DISPID (230), so none collides with a
// standard property.
std::vector<FuncDescription> ZelvantoFrmMembers() {
    return {
        Method("ShowSettingsForm", 231),
        Method("ShowAboutForm", 232),
        Getter("FormPointer", 233, "BSTR"),
        Method("ShowMetadataForm", 234, {In("Repository", "IDualRepository")}),
        Method("ShowAddUserForm", 235),
        Method("ShowDeleteUserForm", 236),
        Method("ShowChangePasswordForm", 237),
        Method("ShowResetPasswordForm", 238),
        Method("ShowJobListTab", 239, {In("Repository", "IDualRepository")}),
    };
}

// Repository is a put-only property; In passes IDualRepository at the one pointer level TypeNamed
// gives it.
std::vector<FuncDescription> MessagesFrmMembers() {
    return {
        Getter("FormPointer", 231, "BSTR"),
        Method("AddMessage", 232,
               {In("JobId", "BSTR"), In("Item", "IDispatch"), In("GUID", "BSTR"),
                In("ObjectType", "ObjectType"), In("Name", "BSTR"), In("MessageType", "BSTR"),
                In("Message", "BSTR"), In("Path", "BSTR"), In("WikiId", "BSTR")}),
        Method("ClearMessages", 233),
        Method("BeginUpdate", 234),
        Method("EndUpdate", 235),
        Setter("Repository", 236, "IDualRepository"),
    };
}

// Own DISPIDs start at 235, above group B's highest standard DISPID (234).
std::vector<FuncDescription> JobListFrmMembers() {
    return {
        Getter("FormPointer", 235, "BSTR"), Method("RefreshList", 236),
        Method("ClearMessages", 237),       Method("BeginUpdate", 238),
        Method("EndUpdate", 239),           Setter("Repository", 240, "IDualRepository"),
    };
}

// Also starts at 235, the first free DISPID after group B's standard members.
std::vector<FuncDescription> ReportFrmMembers() {
    return {
        Getter("FormPointer", 235, "BSTR"),
        Setter("Repository", 236, "IDualRepository"),
        Method("Navigate", 237, {In("Url", "BSTR")}),
    };
}

// Example: "ReportFrm" gives "IReportFrm" as the default interface and "IReportFrmEvents" as the
// default source, the names the library gives those types.
std::vector<ImplementedType> WindowImplements(const std::string& window) {
    return {{"I" + window, IMPLTYPEFLAG_FDEFAULT},
            {"I" + window + "Events", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
}

// Each interface comes before the CoClass that names it, each window's three types stay together,
// and the enumerations used by the standard properties come last.
TypeLibraryDescription BuildLibrary() {
    TypeLibraryDescription library;
    library.name = EAZelvantoAddinLibraryName;
    library.libId = LIBID_EAZelvantoAddin;
    library.majorVersion = EAZelvantoAddinMajorVersion;
    library.minorVersion = EAZelvantoAddinMinorVersion;
    // The imports list stdole2.tlb at version 2.0 and EA.TLB at version 2.10, the libraries that
    // the user-defined names such as IFontDisp and IDualRepository refer to.
    library.lcid = 0x0409;
    library.libFlags = LIBFLAG_FCONTROL;
    library.imports = {{"stdole2.tlb", LIBID_stdole, 2, 0}, {"EA.TLB", LIBID_EA, 2, 10}};
    // The flags shared by the four window CoClasses: creatable, and marked as controls.
    const std::uint32_t window = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
    library.types = {
        DualInterface("IAddin", IID_IAddin, "Dispatch interface for Addin Object", AddinMembers()),
        CoClass("Addin64", CLASS_Addin64, TYPEFLAG_FCANCREATE, "Addin Object",
                {{"IAddin", IMPLTYPEFLAG_FDEFAULT}}),
        DualInterface("IZelvantoFrm", IID_IZelvantoFrm,
                      "Dispatch interface for ZelvantoFrm Control", ZelvantoFrmMembers(),
                      StandardMembers(Group::A)),
        EventsInterface("IZelvantoFrmEvents", DIID_IZelvantoFrmEvents,
                        "Events interface for ZelvantoFrm Control"),
        CoClass("ZelvantoFrm64", CLASS_ZelvantoFrm64, window, "ZelvantoFrm Control",
                WindowImplements("ZelvantoFrm")),
        DualInterface("IMessagesFrm", IID_IMessagesFrm,
                      "Dispatch interface for MessagesFrm Control", MessagesFrmMembers(),
                      StandardMembers(Group::A)),
        EventsInterface("IMessagesFrmEvents", DIID_IMessagesFrmEvents,
                        "Events interface for MessagesFrm Control"),
        CoClass("MessagesFrm64", CLASS_MessagesFrm64, window, "MessagesFrm Control",
                WindowImplements("MessagesFrm")),
        DualInterface("IJobListFrm", IID_IJobListFrm, "Dispatch interface for JobListFrm Control",
                      JobListFrmMembers(), StandardMembers(Group::B)),
        EventsInterface("IJobListFrmEvents", DIID_IJobListFrmEvents,
                        "Events interface for JobListFrm Control"),
        CoClass("JobListFrm64", CLASS_JobListFrm64, window, "JobListFrm Control",
                WindowImplements("JobListFrm")),
        DualInterface("IReportFrm", IID_IReportFrm, "Dispatch interface for ReportFrm Control",
                      ReportFrmMembers(), StandardMembers(Group::B)),
        EventsInterface("IReportFrmEvents", DIID_IReportFrmEvents,
                        "Events interface for ReportFrm Control"),
        CoClass("ReportFrm64", CLASS_ReportFrm64, window, "ReportFrm Control",
                WindowImplements("ReportFrm")),
        Enumeration("TxActiveFormBorderStyle", MakeGuid("{810A7197-24E8-495C-9AF2-A512A9F64DDC}"),
                    {{"afbNone", afbNone},
                     {"afbSingle", afbSingle},
                     {"afbSunken", afbSunken},
                     {"afbRaised", afbRaised}}),
        Enumeration("TxPrintScale", MakeGuid("{CFB816C2-283B-43EE-9FF3-A7DE07F32AA9}"),
                    {{"poNone", poNone},
                     {"poProportional", poProportional},
                     {"poPrintToFit", poPrintToFit}}),
        Enumeration("TxMouseButton", MakeGuid("{8F0F84A0-6A1C-43C9-A02A-35D93A87307E}"),
                    {{"mbLeft", mbLeft}, {"mbRight", mbRight}, {"mbMiddle", mbMiddle}}),
        Enumeration("TxPopupMode", MakeGuid("{1775C6B6-4455-4E3F-BB54-282E1287A824}"),
                    {{"pmNone", pmNone}, {"pmAuto", pmAuto}, {"pmExplicit", pmExplicit}}),
    };
    return library;
}

}  // namespace

const TypeLibraryDescription& EAZelvantoAddinTypeLibrary() {
    // A function-local static: built on the first call (C++ runs the initialization once, even if
    // several threads make the first call), then kept for the process's lifetime, so returned
    // references stay valid.
    static const TypeLibraryDescription library = BuildLibrary();
    return library;
}

const TypeDescription& EAZelvantoAddinType(std::string_view name) {
    // Find yields null when no type has that name; that case becomes an exception, so callers
    // always get a reference.
    const TypeDescription* type = EAZelvantoAddinTypeLibrary().Find(name);
    if (!type)
        throw platform::Exception("The type library has no type \"" + std::string(name) + "\"");
    return *type;
}

// Example: "Addin64" gives "EAZelvantoAddin.Addin64". The class name is not checked against the
// library here.
std::string ProgIdOf(std::string_view className) {
    return std::string(EAZelvantoAddinLibraryName) + "." + std::string(className);
}

}  // namespace zelvanto
