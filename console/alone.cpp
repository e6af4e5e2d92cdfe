// The one source of each layer's link check (console/CMakeLists.txt): the
// layer's own code is linked in whole, with only the layers it names.
