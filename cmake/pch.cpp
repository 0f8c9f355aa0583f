// The one unit of the target that builds the shared precompiled header.
