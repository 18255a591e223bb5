// modelhost-export-xmi [--technologies DIR] MODEL.qea PACKAGE OUT.xmi: writes the XMI of the
// package at that path of names ("Model/Monumenten"), as the host exports it for the add-in.
#include <exception>
#include <iostream>
#include <string>

#include "PackageExport.h"

int main(int argc, char** argv) {
    modelhost::XmiOptions options = modelhost::DefaultXmiOptions();
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--technologies") {
        options.technologies = argv[2];
        first = 3;
    }
    if (argc - first != 3) {
        std::cerr << "usage: modelhost-export-xmi [--technologies DIR] MODEL.qea PACKAGE OUT.xmi\n";
        return 2;
    }
    try {
        modelhost::ExportPackageXmi(argv[first], argv[first + 1], argv[first + 2], options);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "modelhost-export-xmi: " << e.what() << '\n';
        return 1;
    }
}
