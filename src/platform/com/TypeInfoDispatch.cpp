/*
 * Builds the DispatchTable of a dual interface or dispinterface from its library description and
 * the C++ bindings given for its members. Every binding name is checked against the description
 * first. Then each DISPID gets one DispMember whose method, getter, setter and by-reference setter
 * come from the accessors the library declares under that name. Each bound arity is checked
 * against the declared parameters before the member is added. The handlers capture pointers into
 * the description and check the argument count on every call.
 */
#include "platform/com/TypeInfoDispatch.h"

#include <algorithm>

#include "platform/Text.h"

namespace zelvanto::platform::com {

void CallArgs::WriteBack(std::size_t index, const Variant& value) const {
    // During a property put, the only argument is the put value, which is never written back.
    // Otherwise only a VT_BYREF argument is written back.
    if (putValue_) return;
    if (args_.Raw(index).vt & VT_BYREF) args_.SetRef(index, value);
}

namespace {

[[noreturn]] void Mismatch(const TypeDescription& type, const std::string& member,
                           const std::string& what) {
    throw Exception("The binding of " + type.name + "." + member +
                    " does not match the type library: " + what);
}

const FuncDescription* Accessor(const TypeDescription& type, const std::string& name,
                                InvokeKind kind) {
    for (const FuncDescription* f : type.FindMembers(name))
        if (f->kind == kind) return f;
    return nullptr;
}

// Wraps a bound call: checks the argument count, then calls.
DispMember::Handler Handler(const FuncDescription* f, const std::optional<BoundCall>& bound) {
    // If the library declares no accessor of this kind, the handler is empty. An accessor that is
    // declared but not bound answers E_NOTIMPL.
    if (!f) return {};
    const std::string name = f->name;
    if (!bound)
        return [name](const DispArgs&) -> Variant {
            throw DispatchError(E_NOTIMPL, "The member " + name + " is not implemented");
        };
    return [f, invoke = bound->invoke](const DispArgs& args) {
        const CallArgs call(args, nullptr);
        if (call.Count() != f->ArgumentCount())
            throw DispatchError(DISP_E_BADPARAMCOUNT, "Wrong number of arguments for " + f->name);
        return invoke(call, *f);
    };
}

DispMember::Setter Setter(const FuncDescription* f, const std::optional<BoundCall>& bound) {
    if (!f) return {};
    const std::string name = f->name;
    if (!bound)
        return [name](const DispArgs&, const Variant&) {
            throw DispatchError(E_NOTIMPL, "The member " + name + " is not implemented");
        };
    return [f, invoke = bound->invoke](const DispArgs& args, const Variant& value) {
        // The put value arrives separately from args, which must hold no other arguments; CallArgs
        // then counts just that value.
        if (args.Count() != 0)
            throw DispatchError(DISP_E_BADPARAMCOUNT, "Wrong number of arguments for " + f->name);
        invoke(CallArgs(args, &value), *f);
    };
}

void CheckArity(const TypeDescription& type, const std::string& name, const FuncDescription* f,
                const std::optional<BoundCall>& bound, const char* accessor) {
    if (!bound) return;
    if (!f) Mismatch(type, name, std::string("no ") + accessor);
    // The bound arity is the C++ parameter count, and it is compared with every declared
    // parameter, a retval included.
    if (bound->arity != f->params.size())
        Mismatch(
            type, name,
            std::string(accessor) + " takes " + std::to_string(f->params.size()) + " parameters");
}

}  // namespace

DispatchTable MakeDispatchTable(const TypeDescription& type,
                                const std::vector<MemberBinding>& bindings) {
    // Every binding must name a member of the type before the table is built.
    for (const auto& b : bindings)
        if (type.FindMembers(b.name).empty()) Mismatch(type, b.name, "no such member");
    DispatchTable table;
    std::vector<DISPID> done;
    for (const auto& f : type.functions) {
        // Property accessors share a DISPID, so done keeps only the first function of each id, and
        // the four accessors are then found by name. If the bindings repeat a name, the last one
        // wins.
        if (std::find(done.begin(), done.end(), f.id) != done.end()) continue;
        done.push_back(f.id);
        const MemberBinding* binding = nullptr;
        for (const auto& b : bindings)
            if (SameText(b.name, f.name)) binding = &b;
        const MemberBinding none{f.name, {}, {}, {}, {}};
        const MemberBinding& b = binding ? *binding : none;
        const FuncDescription* method = Accessor(type, f.name, InvokeKind::Func);
        const FuncDescription* get = Accessor(type, f.name, InvokeKind::PropertyGet);
        const FuncDescription* put = Accessor(type, f.name, InvokeKind::PropertyPut);
        const FuncDescription* putRef = Accessor(type, f.name, InvokeKind::PropertyPutRef);
        CheckArity(type, f.name, method, b.call, "method");
        CheckArity(type, f.name, get, b.get, "getter");
        CheckArity(type, f.name, put, b.put, "setter");
        CheckArity(type, f.name, putRef, b.putRef, "by-reference setter");
        DispMember member{Utf8ToUtf16(f.name),     f.id,
                          Handler(method, b.call), Handler(get, b.get),
                          Setter(put, b.put),      Setter(putRef, b.putRef)};
        table.Add(std::move(member));
    }
    return table;
}

}  // namespace zelvanto::platform::com
