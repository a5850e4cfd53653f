// NV12 (Y plane, interleaved UV plane) to RGB; see the planar shader.
varying vec2 v_textureCoord;
uniform sampler2D u_textureY;
uniform sampler2D u_textureUV;
uniform mat3 u_yuvToRgb;
uniform vec3 u_yuvOffset;
uniform float u_opacity;

void main()
{
    vec2 uv = texture2D(u_textureUV, v_textureCoord).rg;
    vec3 yuv = vec3(texture2D(u_textureY, v_textureCoord).r, uv.r, uv.g);
    gl_FragColor = vec4(clamp(u_yuvToRgb * (yuv - u_yuvOffset), 0.0, 1.0), 1.0);
}
