#include "platform/d3d8/render_states.h"

#include <bit>
#include <cstring>

namespace d3d8 {

namespace {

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
    std::memset(&s, 0, sizeof s);
    DWORD* r = s.render;
    // States not listed here default to 0 (fog colour, alpha reference, z bias, wrap flags, ...).
    r[D3DRS_ZENABLE] = hasDepth ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = TRUE;
    r[D3DRS_ALPHATESTENABLE] = FALSE;
    r[D3DRS_LASTPIXEL] = TRUE;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[36] = floatBits(0.0f);    // D3DRS_FOGSTART
    r[37] = floatBits(1.0f);    // D3DRS_FOGEND
    r[38] = floatBits(1.0f);    // D3DRS_FOGDENSITY
    r[53] = r[54] = r[55] = 1;  // stencil fail / z fail / pass: D3DSTENCILOP_KEEP
    r[56] = D3DCMP_ALWAYS;      // D3DRS_STENCILFUNC
    r[58] = 0xFFFFFFFF;         // D3DRS_STENCILMASK
    r[59] = 0xFFFFFFFF;         // D3DRS_STENCILWRITEMASK
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    r[D3DRS_CLIPPING] = TRUE;
    r[D3DRS_LIGHTING] = TRUE;
    r[D3DRS_COLORVERTEX] = TRUE;
    r[142] = TRUE;  // D3DRS_LOCALVIEWER
    r[145] = 1;     // D3DRS_DIFFUSEMATERIALSOURCE: D3DMCS_COLOR1
    r[146] = 2;     // D3DRS_SPECULARMATERIALSOURCE: D3DMCS_COLOR2
    r[153] = softwareVertexProcessing ? TRUE : FALSE;  // D3DRS_SOFTWAREVERTEXPROCESSING
    r[154] = floatBits(1.0f);                          // D3DRS_POINTSIZE
    r[155] = floatBits(1.0f);                          // D3DRS_POINTSIZE_MIN
    r[158] = floatBits(1.0f);                          // D3DRS_POINTSCALE_A
    r[161] = TRUE;                                     // D3DRS_MULTISAMPLEANTIALIAS
    r[162] = 0xFFFFFFFF;                               // D3DRS_MULTISAMPLEMASK
    r[164] = floatBits(1.0f);                          // D3DRS_PATCHSEGMENTS
    r[166] = floatBits(64.0f);                         // D3DRS_POINTSIZE_MAX
    r[D3DRS_COLORWRITEENABLE] = 0x0000000F;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    r[172] = 3;  // D3DRS_POSITIONORDER: D3DORDER_CUBIC
    r[173] = 1;  // D3DRS_NORMALORDER: D3DORDER_LINEAR

    for (DWORD i = 0; i < kStageCount; ++i) {
        DWORD* t = s.stage[i];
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

    for (D3DMATRIX& m : s.world) identity(m);
    identity(s.view);
    identity(s.projection);
    for (D3DMATRIX& m : s.texture) identity(m);
    s.viewport = {0, 0, width, height, 0.0f, 1.0f};
    s.vertexShader = 0;
}

bool isRenderState(DWORD state) {
    return state > 0 && state < kRenderStateCount;
}

bool isStageState(DWORD type) {
    return type > 0 && type < kStageStateCount && type != 12;  // 12 is no state
}

}  // namespace d3d8
