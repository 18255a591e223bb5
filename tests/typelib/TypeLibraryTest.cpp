/*
 * Checks the add-in's type library description against fixed expectations: library attributes and
 * imports, the eighteen types in order, interface member order, DISPIDs and parameter shapes, the
 * dispatch tables built per interface, class registrations, and the registry keys written and
 * removed. MemberOrder flattens a type's functions into strings like "Get Font", so order checks
 * compare plain vectors. DispIdOf turns a failed name lookup into DISPID_UNKNOWN, so absence can
 * be asserted. Most tests look types up by name through EAZelvantoAddinType. The last one writes
 * to a registry loaded for the current user and removes its entries again.
 */
#include <gtest/gtest.h>

#include "platform/com/Registry.h"
#include "typelib/ClassRegistrations.h"
#include "typelib/EAZelvantoAddin_TLB.h"
#include "typelib/TypeLibraryDispatch.h"

using namespace zelvanto;
using namespace zelvanto::platform::com;

namespace {

// Tests that check library-level attributes and the full type list read the description through
// this accessor.
const TypeLibraryDescription& Library() {
    return EAZelvantoAddinTypeLibrary();
}

// The names of a type's members in order, one entry per accessor ("Get Font", "Put Font", ...).
std::vector<std::string> MemberOrder(const TypeDescription& type) {
    std::vector<std::string> order;
    for (const auto& f : type.functions) {
        // Any kind other than Func, PropertyGet and PropertyPut falls to "PutRef ". Font's three
        // accessors give "Get Font", "Put Font" and "PutRef Font", while a method such as
        // ShowAboutForm keeps its bare name.
        const char* kind = f.kind == InvokeKind::Func          ? ""
                           : f.kind == InvokeKind::PropertyGet ? "Get "
                           : f.kind == InvokeKind::PropertyPut ? "Put "
                                                               : "PutRef ";
        order.push_back(kind + f.name);
    }
    return order;
}

// Looks up a single name. On any failed HRESULT it returns DISPID_UNKNOWN instead of the unset id,
// and the tests compare against that value to prove a member absent.
DISPID DispIdOf(DispatchTable& table, const std::u16string& name) {
    const OLECHAR* names[] = {name.c_str()};
    DISPID id = 0;
    if (Failed(table.GetIDsOfNames(names, 1, &id))) return DISPID_UNKNOWN;
    return id;
}

}  // namespace

// IDualRepository and ObjectType are the imported types that IAddin's parameters refer to, so
// their GUIDs are checked alongside the library's own attributes.
TEST(TypeLibrary, LibraryAttributes) {
    EXPECT_EQ(Library().name, "EAZelvantoAddin");
    EXPECT_EQ(GuidToString(Library().libId), "{CFEDE737-2DA2-4BB5-80DB-4ADFBA797653}");
    EXPECT_EQ(Library().VersionText(), "1.0");
    EXPECT_EQ(Library().lcid, 1033u);
    EXPECT_EQ(Library().libFlags, LIBFLAG_FCONTROL);
    EXPECT_TRUE(Library().helpString.empty());
    EXPECT_TRUE(Library().helpFile.empty());
    ASSERT_EQ(Library().imports.size(), 2u);
    EXPECT_EQ(Library().imports[0].fileName, "stdole2.tlb");
    EXPECT_EQ(GuidToString(Library().imports[0].libId), "{00020430-0000-0000-C000-000000000046}");
    EXPECT_EQ(Library().imports[0].majorVersion, 2);
    EXPECT_EQ(Library().imports[1].fileName, "EA.TLB");
    EXPECT_EQ(GuidToString(Library().imports[1].libId), "{64FB2BF4-9EFA-11D2-8307-C45586000000}");
    EXPECT_EQ(Library().imports[1].minorVersion, 10);
    EXPECT_EQ(GuidToString(IID_IDualRepository), "{4CD2CE1E-C301-4C16-9CA2-5A7EC4478C55}");
    EXPECT_EQ(GuidToString(GUID_ObjectType), "{5E1E504C-95C7-4B14-A0F6-70329F70084A}");
}

// Each row describes one expected type, in the library's order; doc is empty for the four
// enumerations.
struct TypeRow {
    TypeKind kind;
    const char* name;
    const char* guid;
    std::uint32_t flags;
    const char* doc;
};

TEST(TypeLibrary, EighteenTypesInOrderWithGuidsFlagsAndDocStrings) {
    // Dual interfaces carry FDUAL and FOLEAUTOMATION, window coclasses are creatable controls, and
    // Addin64 is only creatable. Dispinterfaces and enumerations have no flags.
    const std::uint32_t dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    const std::uint32_t window = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
    const TypeRow rows[] = {
        {TypeKind::Interface, "IAddin", "{0AB482B3-5ADA-4ACD-A57D-12A6015A3792}", dual,
         "Dispatch interface for Addin Object"},
        {TypeKind::CoClass, "Addin64", "{78D9FFEC-B272-42E3-A4D2-1572B73446C3}",
         TYPEFLAG_FCANCREATE, "Addin Object"},
        {TypeKind::Interface, "IZelvantoFrm", "{3B307B0B-93EF-4A1B-BCD4-DCE0FCEE7B27}", dual,
         "Dispatch interface for ZelvantoFrm Control"},
        {TypeKind::DispInterface, "IZelvantoFrmEvents", "{8368CF48-2BAA-4FBC-904C-7EFCD5A144BF}", 0,
         "Events interface for ZelvantoFrm Control"},
        {TypeKind::CoClass, "ZelvantoFrm64", "{952C68CE-170B-4737-92AF-3DB437E08B84}", window,
         "ZelvantoFrm Control"},
        {TypeKind::Interface, "IMessagesFrm", "{1A7A3E77-0083-4530-9A0F-7EB2EEC4434E}", dual,
         "Dispatch interface for MessagesFrm Control"},
        {TypeKind::DispInterface, "IMessagesFrmEvents", "{18AB9E95-F456-421C-9CCD-C10437DB7AF6}", 0,
         "Events interface for MessagesFrm Control"},
        {TypeKind::CoClass, "MessagesFrm64", "{010825FA-C90F-401E-9ADD-9D08827D8959}", window,
         "MessagesFrm Control"},
        {TypeKind::Interface, "IJobListFrm", "{73D22E53-0FDA-423C-9C43-22636FD1D9CC}", dual,
         "Dispatch interface for JobListFrm Control"},
        {TypeKind::DispInterface, "IJobListFrmEvents", "{A8B74623-DD70-446C-84C8-F1001A669427}", 0,
         "Events interface for JobListFrm Control"},
        {TypeKind::CoClass, "JobListFrm64", "{EA71849D-809A-4E4E-AD7C-256BF0D431A5}", window,
         "JobListFrm Control"},
        {TypeKind::Interface, "IReportFrm", "{CD02575D-32F2-487C-81E5-92A8B14B20CF}", dual,
         "Dispatch interface for ReportFrm Control"},
        {TypeKind::DispInterface, "IReportFrmEvents", "{DFD6F3B7-401C-48CF-94DA-8642AEC5E293}", 0,
         "Events interface for ReportFrm Control"},
        {TypeKind::CoClass, "ReportFrm64", "{9B07C125-F96F-4542-9807-B42D0177F297}", window,
         "ReportFrm Control"},
        {TypeKind::Enumeration, "TxActiveFormBorderStyle", "{810A7197-24E8-495C-9AF2-A512A9F64DDC}",
         0, ""},
        {TypeKind::Enumeration, "TxPrintScale", "{CFB816C2-283B-43EE-9FF3-A7DE07F32AA9}", 0, ""},
        {TypeKind::Enumeration, "TxMouseButton", "{8F0F84A0-6A1C-43C9-A02A-35D93A87307E}", 0, ""},
        {TypeKind::Enumeration, "TxPopupMode", "{1775C6B6-4455-4E3F-BB54-282E1287A824}", 0, ""},
    };
    // The size is asserted first so that indexing types[i] below stays in range for all eighteen
    // rows.
    ASSERT_EQ(Library().types.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const TypeDescription& type = Library().types[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(type.kind, rows[i].kind);
        EXPECT_EQ(type.name, rows[i].name);
        EXPECT_EQ(GuidToString(type.guid), rows[i].guid);
        EXPECT_EQ(type.flags, rows[i].flags);
        EXPECT_EQ(type.docString, rows[i].doc);
        EXPECT_EQ(type.majorVersion, 0);
        EXPECT_EQ(type.minorVersion, 0);
        // Only interfaces and dispinterfaces have a base to compare; coclasses and enumerations
        // are skipped.
        if (type.kind == TypeKind::Interface || type.kind == TypeKind::DispInterface) {
            EXPECT_EQ(type.baseInterface, "IDispatch");
        }
    }
}

// Addin64 implements IAddin alone. Each window coclass, named by appending 64, implements
// I<window> as default and I<window>Events as default source, in that order.
TEST(TypeLibrary, CoClassesImplementTheirInterfacesAndEvents) {
    const auto& addin = EAZelvantoAddinType("Addin64").implemented;
    ASSERT_EQ(addin.size(), 1u);
    EXPECT_EQ(addin[0].name, "IAddin");
    EXPECT_EQ(addin[0].flags, IMPLTYPEFLAG_FDEFAULT);
    for (const char* window : {"ZelvantoFrm", "MessagesFrm", "JobListFrm", "ReportFrm"}) {
        const auto& implemented = EAZelvantoAddinType(std::string(window) + "64").implemented;
        ASSERT_EQ(implemented.size(), 2u) << window;
        EXPECT_EQ(implemented[0].name, std::string("I") + window);
        EXPECT_EQ(implemented[0].flags, IMPLTYPEFLAG_FDEFAULT);
        EXPECT_EQ(implemented[1].name, std::string("I") + window + "Events");
        EXPECT_EQ(implemented[1].flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    }
}

// The nine methods take DISPIDs 1 to 9 in declaration order, so EA_FileOpen at index 6 has DISPID
// 7, and every one returns an HRESULT.
TEST(TypeLibrary, AddinMethodsHaveTheirDispidsParametersAndRetvals) {
    const TypeDescription& addin = EAZelvantoAddinType("IAddin");
    const std::vector<std::string> names = {
        "EA_Connect",  "EA_Disconnect", "EA_GetMenuItems", "EA_GetMenuState",        "EA_MenuClick",
        "EA_ShowHelp", "EA_FileOpen",   "EA_FileClose",    "EA_OnContextItemChanged"};
    ASSERT_EQ(addin.functions.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(addin.functions[i].name, names[i]);
        EXPECT_EQ(addin.functions[i].id, static_cast<DISPID>(i + 1));
        EXPECT_EQ(addin.functions[i].kind, InvokeKind::Func);
        EXPECT_EQ(addin.functions[i].result.vt, VT_HRESULT);
    }
    const FuncDescription& connect = addin.functions[0];
    ASSERT_EQ(connect.params.size(), 2u);
    EXPECT_EQ(connect.params[0].type, (TypeRef{VT_USERDEFINED, "IDualRepository", 1}));
    EXPECT_EQ(connect.params[1].type, (TypeRef{VT_BSTR, "", 1}));
    // EA_Connect's BSTR is an out retval, so ArgumentCount leaves it out: two parameters, one
    // argument.
    EXPECT_EQ(connect.params[1].flags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    EXPECT_EQ(connect.ArgumentCount(), 1u);
    const FuncDescription& menuState = addin.functions[3];
    ASSERT_EQ(menuState.params.size(), 6u);
    EXPECT_EQ(menuState.params[4].name, "IsEnabled");
    EXPECT_EQ(menuState.params[4].flags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
    EXPECT_EQ(menuState.params[5].type, (TypeRef{VT_BOOL, "", 1}));
    // EA_GetMenuState passes its state back through in/out parameters such as IsEnabled and has no
    // retval.
    EXPECT_FALSE(menuState.HasRetval());
    EXPECT_EQ(addin.functions[2].params.back().type, (TypeRef{VT_VARIANT, "", 1}));
    EXPECT_EQ(addin.functions[8].params[2].type, (TypeRef{VT_USERDEFINED, "ObjectType", 0}));
}

// Places are 1-based positions among distinct property names. A place of 0 means the group must
// lack the property, and the matching DISPID is then unused.
struct PropertyRow {
    const char* name;
    int placeA;  // 0: not in group A
    DISPID dispidA;
    int placeB;
    DISPID dispidB;
};

// A sample of the standard properties where the groups differ or a stock DISPID is used.
TEST(TypeLibrary, StandardPropertiesTakeEachGroupsPlaceAndDispid) {
    // Group A is IZelvantoFrm and IMessagesFrm; group B is IJobListFrm and IReportFrm. The groups
    // order some properties differently, so PixelsPerInch is place 10 with DISPID 207 in A but
    // place 20 with 217 in B. Stock negative DISPIDs such as Caption's -518 are the same in both.
    const PropertyRow rows[] = {
        {"Visible", 1, 201, 1, 201},
        {"Caption", 6, -518, 6, -518},
        {"Color", 7, -501, 7, -501},
        {"Font", 8, -512, 8, -512},
        {"PixelsPerInch", 10, 207, 20, 217},
        {"PrintScale", 11, 208, 10, 207},
        {"DoubleBuffered", 20, 217, 19, 216},
        {"IsDrawingLocked", 0, 0, 25, 222},
        {"RedrawDisabled", 0, 0, 26, 223},
        {"UseDockManager", 25, 222, 27, 224},
        {"Enabled", 26, -514, 28, -514},
        {"ScaleFactor", 32, 228, 34, 230},
        {"StyleName", 0, 0, 35, 231},
        {"RaiseOnNonMainThreadUsage", 0, 0, 36, 232},
        {"ParentCustomHint", 34, 230, 38, 234},
    };
    for (const char* name : {"IZelvantoFrm", "IMessagesFrm", "IJobListFrm", "IReportFrm"}) {
        const TypeDescription& type = EAZelvantoAddinType(name);
        const bool groupA =
            std::string(name) == "IZelvantoFrm" || std::string(name) == "IMessagesFrm";
        // The order of distinct property names, as the vtable holds them.
        std::vector<std::string> places;
        // Consecutive accessors of one property collapse into one place, so Get, Put and PutRef
        // Font count once. This relies on accessors being adjacent, which the getter-first test
        // checks.
        for (const auto& f : type.functions)
            if (places.empty() || places.back() != f.name) places.push_back(f.name);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(name) + "." + row.name);
            const int place = groupA ? row.placeA : row.placeB;
            const auto members = type.FindMembers(row.name);
            if (place == 0) {
                EXPECT_TRUE(members.empty());
                continue;
            }
            ASSERT_FALSE(members.empty());
            EXPECT_EQ(members.front()->id, groupA ? row.dispidA : row.dispidB);
            // Asserted so that places[place - 1] stays in range.
            ASSERT_GE(places.size(), static_cast<std::size_t>(place));
            EXPECT_EQ(places[place - 1], row.name);
        }
    }
}

// Each window interface ends with its own members after the standard properties, and DISPIDs there
// depend on the interface. 231 is ShowSettingsForm on the panel but FormPointer on the messages
// tab, and FormPointer is 235 on the job list.
TEST(TypeLibrary, WindowInterfacesEndWithTheirOwnMembers) {
    const TypeDescription& panel = EAZelvantoAddinType("IZelvantoFrm");
    const TypeDescription& jobList = EAZelvantoAddinType("IJobListFrm");
    const TypeDescription& report = EAZelvantoAddinType("IReportFrm");
    const TypeDescription& messages = EAZelvantoAddinType("IMessagesFrm");
    auto order = MemberOrder(panel);
    // The last nine entries are compared, with FormPointer's getter third among the panel's own
    // commands.
    EXPECT_EQ(std::vector<std::string>(order.end() - 9, order.end()),
              (std::vector<std::string>{"ShowSettingsForm", "ShowAboutForm", "Get FormPointer",
                                        "ShowMetadataForm", "ShowAddUserForm", "ShowDeleteUserForm",
                                        "ShowChangePasswordForm", "ShowResetPasswordForm",
                                        "ShowJobListTab"}));
    EXPECT_EQ(panel.FindMembers("ShowSettingsForm").front()->id, 231);
    EXPECT_EQ(messages.FindMembers("FormPointer").front()->id, 231);
    EXPECT_EQ(messages.FindMembers("Repository").front()->kind, InvokeKind::PropertyPut);
    EXPECT_EQ(messages.FindMembers("AddMessage").front()->params.size(), 9u);
    EXPECT_EQ(jobList.FindMembers("FormPointer").front()->id, 235);
    EXPECT_EQ(jobList.FindMembers("Repository").front()->id, 240);
    // The report tab's tail is FormPointer's getter, the Repository setter with no getter, and
    // Navigate.
    order = MemberOrder(report);
    EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()),
              (std::vector<std::string>{"Get FormPointer", "Put Repository", "Navigate"}));
    EXPECT_EQ(report.FindMembers("Navigate").front()->id, 237);
}

TEST(TypeLibrary, AccessorsComeGetterFirstAndReadOnlyPropertiesHaveNoSetter) {
    const auto order = MemberOrder(EAZelvantoAddinType("IJobListFrm"));
    // std::find returns end when the entry is missing, so at yields order.size() for an absent
    // entry. The loop below uses that to tell present getters from absent setters.
    const auto at = [&](const std::string& entry) {
        return std::find(order.begin(), order.end(), entry) - order.begin();
    };
    // Put directly follows Get and PutRef follows Put, so each property's accessors sit together
    // in getter-first order.
    EXPECT_EQ(at("Put Font"), at("Get Font") + 1);
    EXPECT_EQ(at("PutRef Font"), at("Put Font") + 1);
    EXPECT_EQ(at("Put Visible"), at("Get Visible") + 1);
    for (const char* readOnly :
         {"Active", "AlignDisabled", "MouseInClient", "VisibleDockClientCount", "CurrentPPI",
          "ExplicitLeft", "ExplicitTop", "ExplicitWidth", "ExplicitHeight", "ScaleFactor",
          "IsDrawingLocked", "RedrawDisabled"}) {
        EXPECT_NE(at(std::string("Get ") + readOnly), static_cast<long>(order.size())) << readOnly;
        EXPECT_EQ(at(std::string("Put ") + readOnly), static_cast<long>(order.size())) << readOnly;
    }
    // Font has three accessors. Its PutRef takes IFontDisp with a TypeRef count of 2, where
    // ScaleFactor's getter has VT_R4 with 1.
    const auto font = EAZelvantoAddinType("IZelvantoFrm").FindMembers("Font");
    ASSERT_EQ(font.size(), 3u);
    EXPECT_EQ(font[2]->kind, InvokeKind::PropertyPutRef);
    EXPECT_EQ(font[2]->params[0].type, (TypeRef{VT_USERDEFINED, "IFontDisp", 2}));
    EXPECT_EQ(
        EAZelvantoAddinType("IZelvantoFrm").FindMembers("ScaleFactor").front()->params[0].type,
        (TypeRef{VT_R4, "", 1}));
}

// The same twelve events in the same order are expected on all four events interfaces, with
// DISPIDs 201 to 212, each returning void. The order is the library's, not alphabetical: OnDestroy
// precedes OnDeactivate.
TEST(TypeLibrary, EventsInterfacesHaveTheTwelveEvents) {
    const std::vector<std::string> names = {"OnActivate",
                                            "OnAfterMonitorDpiChanged",
                                            "OnBeforeMonitorDpiChanged",
                                            "OnClick",
                                            "OnCreate",
                                            "OnDblClick",
                                            "OnDestroy",
                                            "OnDeactivate",
                                            "OnKeyPress",
                                            "OnMouseEnter",
                                            "OnMouseLeave",
                                            "OnPaint"};
    for (const char* name :
         {"IZelvantoFrmEvents", "IMessagesFrmEvents", "IJobListFrmEvents", "IReportFrmEvents"}) {
        const TypeDescription& events = EAZelvantoAddinType(name);
        ASSERT_EQ(events.functions.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(events.functions[i].name, names[i]);
            EXPECT_EQ(events.functions[i].id, static_cast<DISPID>(201 + i));
            EXPECT_EQ(events.functions[i].result.vt, VT_VOID);
        }
        // Index 1 is OnAfterMonitorDpiChanged; index 8 is OnKeyPress, whose one short parameter is
        // in/out.
        const auto& dpi = events.functions[1].params;
        ASSERT_EQ(dpi.size(), 2u);
        EXPECT_EQ(dpi[0].name, "OldDPI");
        EXPECT_EQ(dpi[1].name, "NewDPI");
        const auto& key = events.functions[8].params;
        ASSERT_EQ(key.size(), 1u);
        EXPECT_EQ(key[0].type, (TypeRef{VT_I2, "", 1}));
        EXPECT_EQ(key[0].flags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
    }
}

// Spot-checks one constant per enumeration, by index; afbRaised is the fourth of four, with value
// 3.
TEST(TypeLibrary, EnumerationConstants) {
    const auto& border = EAZelvantoAddinType("TxActiveFormBorderStyle").constants;
    ASSERT_EQ(border.size(), 4u);
    EXPECT_EQ(border[3].name, "afbRaised");
    EXPECT_EQ(border[3].value, 3);
    EXPECT_EQ(EAZelvantoAddinType("TxPrintScale").constants[2].name, "poPrintToFit");
    EXPECT_EQ(EAZelvantoAddinType("TxMouseButton").constants[1].value, 1);
    EXPECT_EQ(EAZelvantoAddinType("TxPopupMode").constants[2].name, "pmExplicit");
}

// The dispatch tables are built with nullptr objects; only name lookup is exercised, and nothing
// is invoked.
TEST(TypeLibrary, EachWindowInterfaceAnswersItsOwnDispids) {
    DispatchTable panel = MakeZelvantoFrmDispatchTable(nullptr);
    DispatchTable messages = MakeMessagesFrmDispatchTable(nullptr);
    DispatchTable jobList = MakeJobListFrmDispatchTable(nullptr);
    DispatchTable report = MakeReportFrmDispatchTable(nullptr);
    EXPECT_EQ(DispIdOf(panel, u"PixelsPerInch"), 207);
    // A lowercase name still resolves to 207, so lookup ignores case.
    EXPECT_EQ(DispIdOf(messages, u"pixelsperinch"), 207);
    EXPECT_EQ(DispIdOf(jobList, u"PixelsPerInch"), 217);
    EXPECT_EQ(DispIdOf(report, u"PixelsPerInch"), 217);
    // The four group-B properties must be unknown to the panel and messages tables and known to
    // the job list and report tables.
    for (const std::u16string name :
         {u"IsDrawingLocked", u"RedrawDisabled", u"StyleName", u"RaiseOnNonMainThreadUsage"}) {
        EXPECT_EQ(DispIdOf(panel, name), DISPID_UNKNOWN);
        EXPECT_EQ(DispIdOf(messages, name), DISPID_UNKNOWN);
        EXPECT_NE(DispIdOf(jobList, name), DISPID_UNKNOWN);
        EXPECT_NE(DispIdOf(report, name), DISPID_UNKNOWN);
    }
    EXPECT_EQ(DispIdOf(report, u"StyleName"), 231);
    EXPECT_EQ(DispIdOf(panel, u"ShowJobListTab"), 239);
    EXPECT_EQ(DispIdOf(report, u"Navigate"), 237);
    // Navigate belongs to IReportFrm only, so the panel table does not resolve it.
    EXPECT_EQ(DispIdOf(panel, u"Navigate"), DISPID_UNKNOWN);
    // Every member of the library is served under its own DISPID.
    DispatchTable addin = MakeAddinDispatchTable(nullptr);
    // IAddin's table joins the four window tables for the check that every member resolves.
    const std::pair<DispatchTable*, const char*> tables[] = {{&addin, "IAddin"},
                                                             {&panel, "IZelvantoFrm"},
                                                             {&messages, "IMessagesFrm"},
                                                             {&jobList, "IJobListFrm"},
                                                             {&report, "IReportFrm"}};
    // Each name is widened char by char, which gives the right UTF-16 text only for ASCII names.
    // Each must come back with the DISPID the description lists.
    for (auto& [table, typeName] : tables)
        for (const auto& f : EAZelvantoAddinType(typeName).functions)
            EXPECT_EQ(DispIdOf(*table, std::u16string(f.name.begin(), f.name.end())), f.id)
                << typeName << "." << f.name;
}

// ProgIDs are the library name, a dot and the class name. AutomationClass rejects IAddin, an
// interface rather than a coclass, with platform::Exception.
TEST(TypeLibrary, ProgIdsAndClassRegistrations) {
    for (const char* name :
         {"Addin64", "ZelvantoFrm64", "MessagesFrm64", "JobListFrm64", "ReportFrm64"})
        EXPECT_EQ(ProgIdOf(name), std::string("EAZelvantoAddin.") + name);
    const ClassRegistration addin = AutomationClass("Addin64", nullptr);
    EXPECT_EQ(addin.clsid, CLASS_Addin64);
    EXPECT_EQ(addin.description, "Addin Object");
    EXPECT_EQ(addin.threading, ThreadingModel::Single);
    EXPECT_FALSE(addin.control);
    // The second argument comes back as the toolbox bitmap id, 2 here. Window classes register as
    // apartment-threaded controls; the add-in class registers as single-threaded, without control
    // data.
    const ClassRegistration panel = UnavailableWindowClass("ZelvantoFrm64", 2);
    EXPECT_EQ(panel.progId, "EAZelvantoAddin.ZelvantoFrm64");
    EXPECT_EQ(panel.threading, ThreadingModel::Apartment);
    ASSERT_TRUE(panel.control);
    EXPECT_EQ(panel.control->miscStatus, 0x32191u);
    EXPECT_EQ(panel.control->toolboxBitmapId, 2);
    EXPECT_THROW(AutomationClass("IAddin", nullptr), zelvanto::platform::Exception);
}

// Registers with the library's file path. HELPDIR gets the path's directory, /opt/zelvanto, and
// the win64 entry gets the full path.
TEST(TypeLibrary, RegistrationWritesTheLibraryAndItsInterfaces) {
    Registry registry = Registry::Load(RegistryHive::CurrentUser);
    RegisterTypeLibrary(registry, Library(), "/opt/zelvanto/EAZelvantoAddin.so");
    const std::string lib =
        "Software\\Classes\\TypeLib\\{CFEDE737-2DA2-4BB5-80DB-4ADFBA797653}\\1.0";
    EXPECT_EQ(registry.GetString(lib, ""), "EAZelvantoAddin");
    // FLAGS holds the library flags as decimal text: LIBFLAG_FCONTROL, asserted above, is written
    // as 2.
    EXPECT_EQ(registry.GetString(lib + "\\FLAGS", ""), "2");
    // The locale subkey is the LCID in hex: 1033 is 0x409.
    EXPECT_EQ(registry.GetString(lib + "\\409\\win64", ""), "/opt/zelvanto/EAZelvantoAddin.so");
    EXPECT_EQ(registry.GetString(lib + "\\HELPDIR", ""), "/opt/zelvanto");
    const std::string dual = "Software\\Classes\\Interface\\{0AB482B3-5ADA-4ACD-A57D-12A6015A3792}";
    EXPECT_EQ(registry.GetString(dual, ""), "IAddin");
    // Dual interfaces and events dispinterfaces get different proxy-stub CLSIDs; IAddin is checked
    // for the first kind and IReportFrmEvents for the second.
    EXPECT_EQ(registry.GetString(dual + "\\ProxyStubClsid32", ""),
              "{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(registry.GetString(dual + "\\TypeLib", "Version"), "1.0");
    const std::string events =
        "Software\\Classes\\Interface\\{DFD6F3B7-401C-48CF-94DA-8642AEC5E293}";
    EXPECT_EQ(registry.GetString(events + "\\ProxyStubClsid32", ""),
              "{00020420-0000-0000-C000-000000000046}");
    EXPECT_EQ(registry.SubKeyNames("Software\\Classes\\Interface").size(),
              9u);  // five dual, four events
    // Unregistering removes the whole TypeLib GUID key, not just its 1.0 version, along with every
    // Interface key written above.
    UnregisterTypeLibrary(registry, Library());
    EXPECT_FALSE(
        registry.KeyExists("Software\\Classes\\TypeLib\\{CFEDE737-2DA2-4BB5-80DB-4ADFBA797653}"));
    EXPECT_TRUE(registry.SubKeyNames("Software\\Classes\\Interface").empty());
}
