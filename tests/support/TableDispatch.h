// A test double's IDispatch served from a table of members, as the add-in's own objects serve
// theirs: a double derives from TTableDispatch<its other interfaces...> and adds its members
// to FTable.
#pragma once

#include <cstdint>

#include "platform/com/Dispatch.h"

namespace zelvanto::testing {

template <class... Interfaces>
class TTableDispatch : public platform::com::ComObject<platform::com::IDispatch, Interfaces...> {
  public:
    platform::com::HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        *count = 0;
        return platform::com::S_OK;
    }
    platform::com::HRESULT GetTypeInfo(std::uint32_t, platform::com::LCID, void**) override {
        return platform::com::E_NOTIMPL;
    }
    platform::com::HRESULT GetIDsOfNames(const platform::com::IID&,
                                         const platform::com::OLECHAR** names, std::uint32_t count,
                                         platform::com::LCID, platform::com::DISPID* ids) override {
        return FTable.GetIDsOfNames(names, count, ids);
    }
    platform::com::HRESULT Invoke(platform::com::DISPID id, const platform::com::IID&,
                                  platform::com::LCID, std::uint16_t flags,
                                  platform::com::DISPPARAMS* params, platform::com::VARIANT* result,
                                  platform::com::EXCEPINFO* info, std::uint32_t* argErr) override {
        return FTable.Invoke(id, flags, params, result, info, argErr);
    }

  protected:
    platform::com::DispatchTable FTable;
};

}  // namespace zelvanto::testing
