#pragma once

// Registers the forms and frames of the core by class name (see components/classregistry.h),
// so that they can be created by name like every other screen of the program.
void RegisterCoreClasses();
