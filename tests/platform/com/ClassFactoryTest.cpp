/*
 * Tests TComServer, which hands out a class factory for each registered class, counts the module's
 * live objects and locks, and writes and removes the classes' registry entries. Each test gets a
 * server with two classes: Thing, whose factory makes a plain dispatch object, and Refused, an
 * apartment-threaded control whose factory throws. A caller first gets a factory from
 * GetClassObject and then calls CreateInstance on it. The last test registers into a loaded
 * current-user registry and then unregisters.
 */
#include <gtest/gtest.h>

#include "platform/com/ClassFactory.h"
#include "platform/com/Dispatch.h"

using namespace zelvanto::platform::com;

namespace {

constexpr CLSID CLSID_Thing = MakeGuid("{A1B2C3D4-0000-4000-8000-000000000001}");
constexpr CLSID CLSID_Refused = MakeGuid("{A1B2C3D4-0000-4000-8000-000000000002}");
constexpr GUID LIBID_Test = MakeGuid("{A1B2C3D4-0000-4000-8000-0000000000FF}");

class Thing : public ComObject<IDispatch> {
  public:
    HRESULT GetTypeInfoCount(std::uint32_t* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR**, std::uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

class ComServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Single threading and no control registration: the registration test expects neither a
        // ThreadingModel value nor a Control key for this class.
        server.RegisterClass({CLSID_Thing, "Thing", "Test.Thing", "Thing Object", LIBID_Test, "1.0",
                              ThreadingModel::Single, std::nullopt,
                              [] { return ComPtr<IUnknown>(MakeCom<Thing>()); }});
        // The control registration's 0x32191 shows up as its decimal text 205201 under
        // MiscStatus\1, and its 2 as the ",2" after the module path in ToolboxBitmap32, as the
        // registration test checks.
        server.RegisterClass({CLSID_Refused, "Refused", "Test.Refused", "Refused Control",
                              LIBID_Test, "1.0", ThreadingModel::Apartment,
                              ControlRegistration{0x32191, 2}, []() -> ComPtr<IUnknown> {
                                  // The creator throws instead of returning, so CreateInstance has
                                  // to turn the exception into a failing HRESULT and its text into
                                  // error info.
                                  throw zelvanto::platform::Exception("Not available yet");
                              }});
    }
    TComServer server;
};

}  // namespace

TEST_F(ComServerTest, FactoriesMakeObjectsAndOtherClassesAreNotAvailable) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(server.GetClassObject(CLSID_Thing, IClassFactory::iid, factory.PutVoid()), S_OK);
    ComPtr<IDispatch> thing;
    EXPECT_EQ(factory->CreateInstance(nullptr, IDispatch::iid, thing.PutVoid()), S_OK);
    EXPECT_TRUE(thing);
    ComPtr<IDispatch> aggregated;
    // Any non-null outer object asks for aggregation, which these factories refuse.
    EXPECT_EQ(factory->CreateInstance(thing.Get(), IDispatch::iid, aggregated.PutVoid()),
              CLASS_E_NOAGGREGATION);
    ComPtr<IClassFactory> none;
    // A class id that was never registered gets no factory, and the out pointer stays empty.
    EXPECT_EQ(server.GetClassObject(MakeGuid("{A1B2C3D4-0000-4000-8000-0000000000AA}"),
                                    IClassFactory::iid, none.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(none);
    ComPtr<IUnknown> wrongInterface;
    // The object is made but does not answer IClassFactory, so the factory reports E_NOINTERFACE.
    EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::iid, wrongInterface.PutVoid()),
              E_NOINTERFACE);
}

TEST_F(ComServerTest, ARefusingClassFailsWithItsMessage) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(server.GetClassObject(CLSID_Refused, IClassFactory::iid, factory.PutVoid()), S_OK);
    ComPtr<IUnknown> object;
    // Clears any error info left by earlier calls, so the info read below can only come from this
    // CreateInstance.
    TakeErrorInfo();
    EXPECT_TRUE(Failed(factory->CreateInstance(nullptr, IUnknown::iid, object.PutVoid())));
    const auto info = TakeErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->description, "Not available yet");
}

TEST_F(ComServerTest, LiveObjectsAndLocksKeepTheModuleLoaded) {
    // CanUnloadNow is static and reads module-wide counts, so this test passes only if no earlier
    // test left objects or locks behind.
    ASSERT_EQ(TComServer::CanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(server.GetClassObject(CLSID_Thing, IClassFactory::iid, factory.PutVoid()), S_OK);
    EXPECT_EQ(TComServer::CanUnloadNow(), S_OK);  // holding a factory is no lock
    // LockServer(1) adds a lock and LockServer(0) releases it; the module may unload again once it
    // is released.
    factory->LockServer(1);
    EXPECT_EQ(TComServer::CanUnloadNow(), S_FALSE);
    factory->LockServer(0);
    EXPECT_EQ(TComServer::CanUnloadNow(), S_OK);
    {
        ComPtr<IDispatch> thing;
        // A live object counts like a lock until its last reference goes at the end of this block.
        factory->CreateInstance(nullptr, IDispatch::iid, thing.PutVoid());
        EXPECT_EQ(TComServer::CanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(TComServer::CanUnloadNow(), S_OK);
}

TEST_F(ComServerTest, RegistrationWritesEachClassAndUnregistrationRemovesIt) {
    Registry registry = Registry::Load(RegistryHive::CurrentUser);
    // The path given is written as the InprocServer32 default value and as the start of the
    // ToolboxBitmap32 value.
    server.RegisterClasses(registry, "/opt/addin/Test.so");
    const std::string thing = "Software\\Classes\\CLSID\\{A1B2C3D4-0000-4000-8000-000000000001}";
    const std::string control = "Software\\Classes\\CLSID\\{A1B2C3D4-0000-4000-8000-000000000002}";
    EXPECT_EQ(registry.GetString(thing, ""), "Thing Object");
    EXPECT_EQ(registry.GetString(thing + "\\InprocServer32", ""), "/opt/addin/Test.so");
    EXPECT_FALSE(registry.GetValue(thing + "\\InprocServer32", "ThreadingModel"));
    EXPECT_FALSE(registry.KeyExists(thing + "\\Control"));
    EXPECT_EQ(registry.GetString(control + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(registry.GetString(control + "\\MiscStatus\\1", ""), "205201");
    EXPECT_EQ(registry.GetString(control + "\\ToolboxBitmap32", ""), "/opt/addin/Test.so,2");
    // The ProgID key points back to the braced, upper-case class id.
    EXPECT_EQ(registry.GetString("Software\\Classes\\Test.Thing\\Clsid", ""),
              "{A1B2C3D4-0000-4000-8000-000000000001}");
    // Unregistration removes both CLSID keys whole, along with the ProgID key.
    server.UnregisterClasses(registry);
    EXPECT_FALSE(registry.KeyExists(thing));
    EXPECT_FALSE(registry.KeyExists(control));
    EXPECT_FALSE(registry.KeyExists("Software\\Classes\\Test.Thing"));
}
