/*
 * Fills a DeviceStates block with its starting values and answers two questions about a state:
 * whether its number is a valid slot, and whether the device draws with a given value. The number
 * checks and the value checks are separate, and a value check returns true for a number it does
 * not list, so a caller needs both. The defaults also feed the value check: several render states
 * accept only what setDefaultStates writes, so editing a default there changes what is accepted.
 */
#include "platform/d3d8/render_states.h"

#include <bit>
#include <cstring>

namespace d3d8 {

namespace {

// Render states are stored as DWORDs, so float-valued ones hold the bit pattern, not a converted
// number: 1.0f becomes 0x3F800000, not 1.
DWORD floatBits(float f) {
    return std::bit_cast<DWORD>(f);
}

void identity(D3DMATRIX& m) {
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

}  // namespace

void setDefaultStates(DeviceStates& s, UINT width, UINT height, bool hasDepth,
                      bool softwareVertexProcessing) {
    // Must come first, since it wipes the whole block, transforms and viewport included. The zeros
    // also supply stage values not set below, such as the mip bias and top mip level, for which
    // isSupportedStageValue takes only 0.
    std::memset(&s, 0, sizeof s);
    DWORD* r = s.render;
    // States not listed here default to 0 (fog colour, alpha reference, z bias, wrap flags, ...).
    r[D3DRS_ZENABLE] = hasDepth ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = TRUE;
    r[D3DRS_ALPHATESTENABLE] = FALSE;
    r[D3DRS_LASTPIXEL] = TRUE;
    // One and zero make a blend that just writes the source: source * 1 + destination * 0.
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_FOGSTART] = floatBits(0.0f);
    r[D3DRS_FOGEND] = floatBits(1.0f);
    r[D3DRS_FOGDENSITY] = floatBits(1.0f);
    r[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    r[D3DRS_CLIPPING] = TRUE;
    r[D3DRS_LIGHTING] = TRUE;
    r[D3DRS_COLORVERTEX] = TRUE;
    r[D3DRS_LOCALVIEWER] = TRUE;
    r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    r[D3DRS_SOFTWAREVERTEXPROCESSING] = softwareVertexProcessing ? TRUE : FALSE;
    r[D3DRS_POINTSIZE] = floatBits(1.0f);
    r[D3DRS_POINTSIZE_MIN] = floatBits(1.0f);
    r[D3DRS_POINTSCALE_A] = floatBits(1.0f);
    r[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    r[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    r[D3DRS_PATCHSEGMENTS] = floatBits(1.0f);
    r[D3DRS_POINTSIZE_MAX] = floatBits(64.0f);
    // One bit a channel: red 1, green 2, blue 4, alpha 8, together 15.
    r[D3DRS_COLORWRITEENABLE] = 0x0000000F;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    r[D3DRS_POSITIONORDER] = D3DORDER_CUBIC;
    r[D3DRS_NORMALORDER] = D3DORDER_LINEAR;

    for (DWORD i = 0; i < kStageCount; ++i) {
        DWORD* t = s.stage[i];
        // Only stage 0 starts enabled. In the first stage D3DTA_CURRENT means the diffuse colour,
        // so the default is texture times diffuse for colour and texture alone for alpha.
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = i;
        t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }

    identity(s.world);
    identity(s.view);
    identity(s.projection);
    s.viewport = {0, 0, width, height, 0.0f, 1.0f};
    s.vertexShader = 0;
}

// A bounds check for the render array: 1 to 255 pass, whether or not Direct3D names a state there.
bool isRenderState(DWORD state) {
    return state > 0 && state < kRenderStateCount;
}

bool isStageState(DWORD type) {
    return type > 0 && type < kStageStateCount && type != 12;  // 12 is no state
}

bool isSupportedValue(DWORD state, DWORD value) {
    switch (state) {
        case D3DRS_ZENABLE:
            return value == D3DZB_FALSE || value == D3DZB_TRUE;
        case D3DRS_SRCBLEND:
            return value == D3DBLEND_ONE || value == D3DBLEND_SRCALPHA;
        case D3DRS_DESTBLEND:
            return value == D3DBLEND_ZERO || value == D3DBLEND_INVSRCALPHA;
        case D3DRS_SHADEMODE:
        case D3DRS_ZFUNC:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHAFUNC:
        case D3DRS_ALPHAREF:
        case D3DRS_TEXTUREFACTOR:
        case D3DRS_COLORWRITEENABLE:
        case D3DRS_BLENDOP: {
            // What the device draws only at the default.
            static const DeviceStates defaults = [] {
                DeviceStates s;
                // Built once, on the first call to get here. The arguments affect only the
                // viewport, D3DRS_ZENABLE and D3DRS_SOFTWAREVERTEXPROCESSING, none of which is
                // compared below.
                setDefaultStates(s, 1, 1, true, true);
                return s;
            }();
            // For example, D3DRS_ALPHAREF passes only with 0 and D3DRS_TEXTUREFACTOR only with
            // 0xFFFFFFFF.
            return value == defaults.render[state];
        }
        default:
            return true;
    }
}

bool isSupportedStageValue(DWORD stage, DWORD type, DWORD value) {
    auto isArg = [](DWORD a) {
        // Compares the whole value, so an argument with a modifier bit such as D3DTA_COMPLEMENT is
        // refused.
        return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT || a == D3DTA_TEXTURE;
    };
    switch (type) {
        case D3DTSS_COLOROP:
        case D3DTSS_ALPHAOP:
            // The stages after the first are not drawn.
            return value == D3DTOP_DISABLE ||
                   (stage == 0 && (value == D3DTOP_SELECTARG1 || value == D3DTOP_SELECTARG2 ||
                                   value == D3DTOP_MODULATE));
        case D3DTSS_COLORARG1:
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG1:
        case D3DTSS_ALPHAARG2:
            return isArg(value);
        case D3DTSS_ADDRESSU:
        case D3DTSS_ADDRESSV:
        case D3DTSS_ADDRESSW:
            return value == D3DTADDRESS_WRAP || value == D3DTADDRESS_CLAMP;
        case D3DTSS_MAGFILTER:
        case D3DTSS_MINFILTER:
            return value == D3DTEXF_NONE || value == D3DTEXF_POINT;
        case D3DTSS_MIPFILTER:
            return value == D3DTEXF_NONE;
        case D3DTSS_MIPMAPLODBIAS:
        case D3DTSS_MAXMIPLEVEL:
            return value == 0;
        case D3DTSS_MAXANISOTROPY:
            return value == 1;
        default:
            // Types without a case, D3DTSS_TEXCOORDINDEX among them, take any value; isStageState
            // tells whether the type itself is valid.
            return true;
    }
}

}  // namespace d3d8
