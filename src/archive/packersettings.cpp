// Archive handling's options (see packersettings.h).
#include "archive/packersettings.h"

#include "shared/settingfiles.h"

// Defines the packing options as global objects, each tied to a key under "Packer" and given a
// default. Code elsewhere shares these objects rather than copies: LzhFormat, for one, keeps the
// addresses of LhaPackerCommand and InternalUnlzh in its descriptor.
SwitchSetting ExpertMode{MainKey("Packer", "ExpertMode"), false};
SwitchSetting ZipLikeDirectory{MainKey("Packer", "ZIPlikeDirectory"), true, SwitchRule::ExactlyOne};
TextSetting ZipPackerCommand{MainKey("Packer", "ZIP"), "zip"};
TextSetting ZipUnpackerCommand{MainKey("Packer", "UnZIP"), "unzip"};
TextSetting ArjPackerCommand{MainKey("Packer", "ARJ"), "arj"};
// LhaLine writes its arguments in jlha's syntax, so another program set here must accept the same
// words.
TextSetting LhaPackerCommand{MainKey("Packer", "LHA"), "jlha"};
TextSetting RarPackerCommand{MainKey("Packer", "RAR"), "unrar-free"};
TextSetting Uc2PackerCommand{MainKey("Packer", "UC2"), "uc"};
TextSetting AcePackerCommand{MainKey("Packer", "ACE"), "unace"};
SwitchSetting InternalUnzip{MainKey("Packer", "InternalUnzip"), true};
SwitchSetting InternalUnarj{MainKey("Packer", "InternalUnarj"), true};
SwitchSetting InternalUnlzh{MainKey("Packer", "InternalUnlzh"), true};
SwitchSetting InternalZip{MainKey("Packer", "InternalZip"), true};
IntSetting ZipNtVariant{MainKey("Packer", "zipnt"), 0, 0, 3};
