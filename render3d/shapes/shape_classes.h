// The shape library's live persistent classes in the class registry: part lists, shapes, the
// BSP, detail, cell-animation, null and sprite parts, materials and material lists.
#pragma once

// Registers them after the registry's own (obsolete) table; does nothing while they are
// registered, so every start path and every test after a registry reset may call it.
void RegisterShapeClasses();
